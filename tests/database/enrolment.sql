-- Purchases: a client may record only a free enrolment for itself, and the
-- enrolment counter follows successful purchases.
begin;
\ir helpers.sql

select pg_temp.new_account('buyer@kestrova.test') as buyer \gset
select pg_temp.act_as(:'buyer');

create temporary table cases (course text, amount numeric, status text, coupon text, provider text, allowed boolean, why text)
  on commit drop;
insert into cases values
  ('course-maths-algebra', 0, 'success', null, null, true, 'a free course'),
  ('course-english-vocabulary', 0, 'success', null, null, true, 'a course without a price'),
  ('course-maths-calculus', 0, 'success', ' calcfree ', null, true, 'a 100% coupon for that course, typed loosely'),
  ('course-maths-calculus', 0, 'success', null, null, false, 'a priced course without coupon'),
  ('course-physics-mechanics', 0, 'success', 'CALCFREE', null, false, 'a 100% coupon bound to another course'),
  ('course-physics-mechanics', 0, 'success', 'WELCOME10', null, false, 'a coupon below 100%'),
  ('course-physics-mechanics', 0, 'success', 'SUMMER20', null, false, 'an expired coupon'),
  ('course-english-grammar', 0, 'success', null, null, false, 'a course closed for enrolment'),
  ('course-draft-astronomy', 0, 'success', null, null, false, 'an unpublished course'),
  ('course-chemistry-basics', 10, 'success', null, null, false, 'a non-zero amount'),
  ('course-chemistry-basics', 0, 'success', null, 'razorpay', false, 'a forged provider'),
  ('course-chemistry-basics', 0, 'pending', null, null, false, 'another status');

do $$
declare
  c record;
  ok boolean;
begin
  for c in select * from cases loop
    begin
      insert into public.purchases (user_id, course_id, amount, status, payment_method, coupon_code, provider)
      values (auth.uid()::text, c.course, c.amount, c.status, 'free', c.coupon, c.provider);
      ok := true;
    exception when insufficient_privilege then
      ok := false;
    end;
    if ok <> c.allowed then
      raise exception 'free enrolment with %: expected %, got %', c.why, c.allowed, ok;
    end if;
  end loop;
end
$$;

select pg_temp.refused(format(
  $$insert into public.purchases (user_id, course_id, amount, status, payment_method) values (%L, 'course-maths-algebra', 0, 'success', 'free')$$,
  :student));

-- A limited free course ends like a paid one; a lifetime one never.
insert into public.purchases (user_id, course_id, amount, status, payment_method, expiry_date)
values (:'buyer', 'course-biology-cells', 0, 'success', 'free', now() + interval '100 years');
select pg_temp.check(
  (select expiry_date between now() + interval '29 days 23 hours' and now() + interval '30 days 1 hour'
   from public.purchases where user_id = :'buyer' and course_id = 'course-biology-cells'),
  'a free enrolment in a 30-day course ends after 30 days');
select pg_temp.check(
  (select expiry_date is null from public.purchases where user_id = :'buyer' and course_id = 'course-maths-algebra'),
  'a free enrolment in a lifetime course has no end');

select pg_temp.check((select count(*) from public.purchases) = 4, 'a student sees only their own purchases');
select pg_temp.refused($$update public.purchases set amount = 1$$);
select pg_temp.refused($$delete from public.purchases$$);

reset role;
select pg_temp.check(
  (select purchases_count from public.courses where id = 'course-maths-algebra') = 3,
  'the enrolment counter counts distinct students with a successful purchase');
-- A second success for the same student does not count twice; a failed one not at all.
insert into public.purchases (user_id, course_id, amount, status) values
  (:'buyer', 'course-maths-algebra', 0, 'success'),
  (:'buyer', 'course-cs-web', 10, 'failed');
select pg_temp.check(
  (select purchases_count from public.courses where id = 'course-maths-algebra') = 3
  and (select purchases_count from public.courses where id = 'course-cs-web') = 0,
  'repeat and failed purchases leave the counter alone');
delete from public.purchases where user_id = :'buyer' and course_id = 'course-maths-algebra';
select pg_temp.check(
  (select purchases_count from public.courses where id = 'course-maths-algebra') = 2,
  'the counter drops when the purchases go');

-- A verified payment recorded twice stays one row.
select pg_temp.refused($$insert into public.purchases (user_id, course_id, amount, status, provider, provider_payment_id)
  values ('c0000000-0000-4000-8000-000000000001', 'course-cs-web', 1324.98, 'success', 'razorpay', 'pay_DemoPriya001')$$, '23505');
rollback;
