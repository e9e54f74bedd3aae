-- Watch time saved by the player: added once per save id, never faster than the clock.
begin;
\ir helpers.sql

reset role;
select pg_temp.new_account('watcher@kestrova.test') as watcher \gset
select pg_temp.act_as(:'watcher');

-- Ten seconds played: a new row, with the course taken from the chapter.
select public.record_watch_progress('ch-alg-1', 10, 42, 'save-1') as saved \gset
select pg_temp.check((:'saved'::jsonb) @> '{"watch_time_seconds": 10, "last_position_seconds": 42, "course_id": "course-maths-algebra"}',
  'the first save makes the row');
-- The same save again (its answer was lost) adds nothing.
select public.record_watch_progress('ch-alg-1', 10, 42, 'save-1');
select pg_temp.check((select watch_time_seconds from public.chapter_progress where chapter_id = 'ch-alg-1') = 10,
  'a repeated save id adds nothing');
-- Within the same instant, ten more seconds cannot have been played.
select pg_temp.refused($$select public.record_watch_progress('ch-alg-1', 10, 52, 'save-2')$$, '22023');
-- Nor by writing the column directly, nor by moving the server's mark.
select pg_temp.refused($$update public.chapter_progress set watch_time_seconds = 5000 where chapter_id = 'ch-alg-1'$$, '22023');
update public.chapter_progress set watch_time_counted_at = now() - interval '10 days' where chapter_id = 'ch-alg-1';
select pg_temp.refused($$update public.chapter_progress set watch_time_seconds = 5000 where chapter_id = 'ch-alg-1'$$, '22023');
select pg_temp.refused($$insert into public.chapter_progress (user_id, course_id, chapter_id, watch_time_seconds)
  values ('$$ || :'watcher' || $$', 'course-maths-algebra', 'ch-alg-2', 3600)$$, '22023');

-- An hour later (the mark moved back as the clock would have), an hour fits and more does not.
reset role;
set local session_replication_role = replica;
update public.chapter_progress set watch_time_counted_at = now() - interval '1 hour' where chapter_id = 'ch-alg-1';
set local session_replication_role = origin;
select pg_temp.act_as(:'watcher');
select pg_temp.refused($$select public.record_watch_progress('ch-alg-1', 3700, null, 'save-3')$$, '22023');
select public.record_watch_progress('ch-alg-1', 3600, null, 'save-4') as saved \gset
select pg_temp.check((:'saved'::jsonb) @> '{"watch_time_seconds": 3610, "last_position_seconds": 42}',
  'an hour played an hour later is counted, and no position keeps the old one');

-- Ten minutes played during an outage arrive as several saves at once: all
-- of them count, and one second more than the clock allows does not.
reset role;
set local session_replication_role = replica;
update public.chapter_progress set watch_time_counted_at = now() - interval '10 minutes' where chapter_id = 'ch-alg-1';
set local session_replication_role = origin;
select pg_temp.act_as(:'watcher');
select public.record_watch_progress('ch-alg-1', 200, null, 'late-1');
select public.record_watch_progress('ch-alg-1', 200, null, 'late-2');
select public.record_watch_progress('ch-alg-1', 200, null, 'late-3');
select pg_temp.refused($$select public.record_watch_progress('ch-alg-1', 16, null, 'late-4')$$, '22023');
select pg_temp.check((select watch_time_seconds from public.chapter_progress where chapter_id = 'ch-alg-1') = 4210,
  'seconds played earlier count when they arrive in several saves');

-- Completion writes leave the counters alone.
insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed, updated_at)
values (:'watcher', 'course-maths-algebra', 'ch-alg-1', true, now())
on conflict (user_id, chapter_id) do update set is_completed = excluded.is_completed, updated_at = excluded.updated_at;
select pg_temp.check((select watch_time_seconds = 4210 and is_completed from public.chapter_progress
                      where chapter_id = 'ch-alg-1'), 'completion keeps the watch time');

select pg_temp.refused($$select public.record_watch_progress('ch-alg-1', -5, null, null)$$, '22023');
select pg_temp.check((public.get_student_analytics(:'watcher') ->> 'total_watch_time')::int = 4210,
  'the analytics count the saved seconds');

-- This week's figure: every counted second went to today's day; a day eight
-- days back is not in the week, yesterday is; nobody reads another's days.
select pg_temp.check((public.get_student_analytics(:'watcher') ->> 'watch_time_this_week')::int = 4210,
  'the seconds counted today are this week''s');
reset role;
insert into public.watch_time_days (user_id, day, seconds)
values (:'watcher', current_date - 8, 9000), (:'watcher', current_date - 6, 600);
select pg_temp.act_as(:'watcher');
select pg_temp.check((public.get_student_analytics(:'watcher') ->> 'watch_time_this_week')::int = 4810,
  'the last seven days count, the eighth does not');
select pg_temp.refused($$select count(*) from public.watch_time_days$$);
select pg_temp.refused($$insert into public.watch_time_days (user_id, day, seconds)
  values ('$$ || :'watcher' || $$', current_date, 100000)$$);
select pg_temp.refused($$select public.student_analytics_figures('$$ || :'watcher' || $$')$$);

-- Signed out, nothing can be saved.
select pg_temp.act_as(null);
select pg_temp.refused($$select public.record_watch_progress('ch-alg-1', 1, null, null)$$, '42501');

rollback;
