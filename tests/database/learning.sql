-- Catalogue visibility, progress, certificates and the analytics procedure.
begin;
\ir helpers.sql

-- Signed out: the published catalogue with everything inside it.
select pg_temp.act_as(null);
select pg_temp.check((select count(*) from public.courses) = 13, 'anon reads every published course');
select pg_temp.check((select count(*) from public.courses where id = 'course-draft-astronomy') = 0,
  'an unpublished course stays hidden');
select pg_temp.check((select count(*) from public.chapters where id = 'ch-draft-1') = 0,
  'chapters of an unpublished course stay hidden');
select pg_temp.check((select count(*) from public.lessons) = 8 and (select count(*) from public.attachments) = 4,
  'lessons and attachments of published courses are readable');
select pg_temp.check((select count(*) from public.offers where code in ('OLD15')) = 0, 'inactive offers stay hidden');
select pg_temp.check((select count(*) from public.course_reviews) = 6, 'reviews of published courses are readable');
select pg_temp.check((select count(*) from public.purchases) + (select count(*) from public.chapter_progress)
                     + (select count(*) from public.certificates) + (select count(*) from public.chats) = 0,
  'anon reads nothing that belongs to a student');
select pg_temp.refused($$select public.get_student_analytics('a1111111-1111-4111-8111-111111111111')$$);

-- A new student completing a course earns exactly one certificate.
reset role;
select pg_temp.new_account('learner@kestrova.test') as learner \gset
select pg_temp.act_as(:'learner');
insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed, updated_at)
values (:'learner', 'course-maths-algebra', 'ch-alg-1', true, now());
select pg_temp.check((select count(*) from public.chapter_progress) = 1, 'progress of a demo chapter is kept before enrolling');
insert into public.purchases (user_id, course_id, amount, status, payment_method)
values (:'learner', 'course-maths-algebra', 0, 'success', 'free');
-- The upsert the chapter player sends, twice for the same chapter.
insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed, updated_at)
values (:'learner', 'course-maths-algebra', 'ch-alg-2', false, now())
on conflict (user_id, chapter_id) do update set is_completed = excluded.is_completed, updated_at = excluded.updated_at;
insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed, updated_at)
values (:'learner', 'course-maths-algebra', 'ch-alg-2', true, now())
on conflict (user_id, chapter_id) do update set is_completed = excluded.is_completed, updated_at = excluded.updated_at;
select pg_temp.check((select count(*) from public.chapter_progress where chapter_id = 'ch-alg-2') = 1,
  'writing progress twice leaves one row');
select pg_temp.check((select count(*) from public.certificates) = 0, 'no certificate before the last chapter');
-- The course named by the writer does not matter: the chapter's course is kept.
insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed, updated_at)
values (:'learner', 'course-physics-mechanics', 'ch-alg-3', true, now());
select pg_temp.check((select course_id = 'course-maths-algebra' from public.chapter_progress where chapter_id = 'ch-alg-3'),
  'a progress row takes its chapter''s course');
select pg_temp.check(
  (select count(*) = 1 and bool_and(certificate_number ~ '^KSV-\d{4}-\d{6}$') from public.certificates
   where course_id = 'course-maths-algebra'),
  'completing every chapter issues one numbered certificate');
update public.chapter_progress set is_completed = true, updated_at = now() where chapter_id = 'ch-alg-3';
select pg_temp.check((select count(*) from public.certificates) = 1, 'a later write issues no second certificate');

select public.get_student_analytics(:'learner') as figures \gset
select pg_temp.check(
  (:'figures'::jsonb) @> '{"courses_enrolled": 1, "total_watch_time": 0}'
  and (:'figures'::jsonb) -> 'course_progress' = '[{"course_id": "course-maths-algebra", "course_title": "Algebra Foundations",
       "completed_chapters": 3, "total_chapters": 3, "completion_percentage": 100, "has_certificate": true}]'::jsonb,
  'the analytics of the learner');

-- Progress of a chapter in a hidden course, or of someone else, is refused.
select pg_temp.refused(format($$insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed)
  values (%L, 'course-draft-astronomy', 'ch-draft-1', true)$$, :'learner'));
select pg_temp.refused(format($$insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed)
  values (%L, 'course-maths-algebra', 'ch-alg-1', true)$$, :student));
select pg_temp.refused(format($$select public.get_student_analytics(%L)$$, :student));

-- Completing a course without any purchase earns no certificate.
insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed)
values (:'learner', 'course-english-vocabulary', 'ch-voc-1', true);
select pg_temp.check((select count(*) from public.certificates where course_id = 'course-english-vocabulary') = 0,
  'no certificate without a purchase');

-- Reviews come only from students holding a purchase, once per course.
select pg_temp.check(pg_temp.touched(format($$insert into public.course_reviews (course_id, user_id, rating, comment)
  values ('course-maths-algebra', %L, 5, 'Great')$$, :'learner')) = 1, 'an enrolled student reviews the course');
select pg_temp.refused(format($$insert into public.course_reviews (course_id, user_id, rating, comment)
  values ('course-maths-algebra', %L, 4, 'Again')$$, :'learner'), '23505');
select pg_temp.refused(format($$insert into public.course_reviews (course_id, user_id, rating, comment)
  values ('course-physics-mechanics', %L, 1, 'Never took it')$$, :'learner'));

-- The demo student's figures, through the service role too.
select pg_temp.act_as_service();
select pg_temp.check(
  (public.get_student_analytics(:student) ->> 'courses_enrolled')::int = 5
  and (public.get_student_analytics(:student) ->> 'total_watch_time')::int = 14100,
  'the service role reads any student''s analytics');
rollback;
