-- Notifications a student can read follow the audience rule: addressed to
-- everybody or to them, and course-bound kinds only for that course's students.
begin;
\ir helpers.sql

create temporary table expected (id text, student_sees boolean, other_sees boolean) on commit drop;
insert into expected values
  ('nt-general', true, true),
  ('nt-untyped', true, true),
  ('nt-offer', true, true),
  ('nt-system', true, true),
  ('nt-user', true, false),
  ('nt-course-update', true, true),        -- both hold Mechanics
  ('nt-course-other', false, false),       -- Biology: neither does
  ('nt-system-course', true, true),        -- course-bound, but a system notice
  ('nt-live', true, false),                -- Python: only the demo student
  ('nt-live-scheduled', true, true),
  ('nt-chat-reply', true, false),
  ('nt-success', true, false),
  ('nt-other-student', false, true);
grant select on expected to authenticated, anon;

select pg_temp.act_as(:student);
select pg_temp.check(
  (select array_agg(id order by id) from public.notifications) =
  (select array_agg(id order by id) from expected where student_sees),
  'the demo student reads exactly the notifications meant for them');
select pg_temp.act_as(:other);
select pg_temp.check(
  (select array_agg(id order by id) from public.notifications) =
  (select array_agg(id order by id) from expected where other_sees),
  'another student reads exactly the notifications meant for them');
select pg_temp.check(
  (select count(*) from public.notifications n join public.offers o on o.id = n.offer_id) = 1,
  'an offer notification embeds its offer');

-- Read marks are private and upserted by their owner.
select pg_temp.check((select count(*) from public.notification_reads) = 0, 'read marks of others stay hidden');
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.notification_reads (user_id, notification_id) values (%L, 'nt-general')
    on conflict (user_id, notification_id) do update set notification_id = excluded.notification_id$$, :other)) = 1,
  'a student marks a notification read');
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.notification_reads (user_id, notification_id) values (%L, 'nt-general')
    on conflict (user_id, notification_id) do update set notification_id = excluded.notification_id$$, :other)) = 0,
  'marking it again adds nothing');
select pg_temp.check((select count(*) from public.notification_reads) = 1, 'marking it again leaves one mark');
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.notification_reads (user_id, notification_id) values (%L, 'nt-general'), (%L, 'nt-offer')$$,
  :other, :other)) = 1,
  'marking all read keeps going past a mark that already exists');
select pg_temp.check((select count(*) from public.notification_reads) = 2, 'one mark per notification');
select pg_temp.refused(format(
  $$insert into public.notification_reads (user_id, notification_id) values (%L, 'nt-offer')$$, :student));
select pg_temp.refused(format(
  $$insert into public.notification_reads (user_id, notification_id) values (%L, 'nt-general')$$, :student));

select pg_temp.act_as(null);
select pg_temp.check((select count(*) from public.notifications) = 0, 'signed out, no notification is readable');
rollback;
