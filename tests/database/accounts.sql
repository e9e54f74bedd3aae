-- Accounts: every auth account gets a student profile, and no API caller can
-- give itself another role.
begin;
\ir helpers.sql

select pg_temp.new_account('new.student@kestrova.test', '{"name": "Neha", "phone": "9123456780", "role": "admin"}') as fresh \gset
select pg_temp.check(
  (select role = 'student' and name = 'Neha' and phone = '9123456780' and email = 'new.student@kestrova.test'
   from public.users where id = :'fresh'),
  'an auth account gets a student profile whatever its metadata says');

select pg_temp.new_account('classmate@kestrova.test') as classmate \gset

select pg_temp.act_as(:'fresh');
-- The sign-up upsert, as the client sends it.
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.users (id, name, email, phone, role, profile_image) values (%L, 'Neha K', 'new.student@kestrova.test', '9123456780', 'student', null)
    on conflict (id) do update set name = excluded.name, email = excluded.email, phone = excluded.phone,
    role = excluded.role, profile_image = excluded.profile_image$$, :'fresh')) = 1,
  'the sign-up upsert of a student succeeds');
select pg_temp.refused(format(
  $$insert into public.users (id, name, role) values (%L, 'x', 'admin')
    on conflict (id) do update set role = excluded.role$$, :'fresh'));
select pg_temp.refused(format($$update public.users set role = 'admin' where id = %L$$, :'fresh'));
select pg_temp.check(pg_temp.touched(format(
  $$update public.users set name = 'Neha Kapoor', streak_count = 2, streak_last_date = '2026-01-01' where id = %L$$, :'fresh')) = 1,
  'a student edits their own profile');
select pg_temp.check(pg_temp.touched(format($$update public.users set name = 'hijack' where id = %L$$, :student)) = 0,
  'a student cannot edit someone else''s profile');
select pg_temp.refused($$insert into public.users (id, name) values ('someone-else', 'x')$$);
select pg_temp.check((select count(*) from public.users where id = :'classmate') = 0,
  'a student cannot read another student''s profile');
-- Other people are their public face: the demo student has reviewed courses,
-- so their name shows with the reviews, never their e-mail, phone, address or class.
select pg_temp.check((select count(*) from public.users where id = :student) = 0,
  'a student cannot read a reviewer''s row of users');
select pg_temp.check((select name is not null from public.profiles where id = :student),
  'a reviewer''s name is readable');
select pg_temp.refused($$select email from public.profiles$$, '42703');
select pg_temp.check((select count(*) from public.profiles p join public.users u using (id)) = 1,
  'of the profiles shown, only the caller''s own row has private fields');
select pg_temp.check(
  (select count(*) from public.courses c join public.profiles t on t.id = c.teacher_id where c.is_published) > 0,
  'teachers of published courses are readable');
select pg_temp.check((select email from public.users where id = :'fresh') = 'new.student@kestrova.test',
  'a student reads their own private fields');

-- Signed out: the teachers of the catalogue, nobody's private row.
select pg_temp.act_as(null);
select pg_temp.refused($$select id from public.users$$);
select pg_temp.refused($$select phone from public.users$$);
select pg_temp.refused($$select email from public.users$$);
select pg_temp.check(
  (select count(*) from public.courses c join public.profiles t on t.id = c.teacher_id) > 0,
  'anon can embed the teacher of a published course');
select pg_temp.refused($$select phone from public.profiles$$, '42703');
rollback;
