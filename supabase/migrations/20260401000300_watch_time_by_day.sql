-- Watch time by the day it was counted, so the dashboard can say how much a
-- student watched in the last seven days rather than a figure it cannot know.
-- Only the database writes it (from the counted seconds of chapter_progress);
-- students read it through their analytics, never the table.
create table public.watch_time_days (
  user_id text not null references public.users (id) on delete cascade,
  day date not null,
  seconds integer not null check (seconds >= 0),
  primary key (user_id, day)
);
alter table public.watch_time_days enable row level security;
revoke all on public.watch_time_days from anon, authenticated;
grant all on public.watch_time_days to service_role;

-- Every second counted into chapter_progress (after the clock rule of
-- guard_watch_time let it through) is added to that day's figure.
create function public.log_watch_time_day() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  added integer := NEW.watch_time_seconds
                   - case when TG_OP = 'UPDATE' then OLD.watch_time_seconds else 0 end;
begin
  if added > 0 then
    insert into public.watch_time_days as d (user_id, day, seconds)
    values (NEW.user_id, current_date, added)
    on conflict (user_id, day) do update set seconds = d.seconds + excluded.seconds;
  end if;
  return null;
end
$$;
revoke execute on function public.log_watch_time_day() from public, anon, authenticated;
create trigger chapter_progress_watch_time_days
  after insert or update of watch_time_seconds on public.chapter_progress
  for each row execute function public.log_watch_time_day();

-- The analytics gain `watch_time_this_week`: the seconds counted today and on
-- the six days before. The figures of before stay in one function of their
-- own, callable only through this one, which keeps its name and its check.
alter function public.get_student_analytics(text) rename to student_analytics_figures;
revoke execute on function public.student_analytics_figures(text) from public, anon, authenticated;

create function public.get_student_analytics(student_id text) returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  figures jsonb := public.student_analytics_figures(student_id);  -- refuses anyone else
begin
  return figures || jsonb_build_object(
    'watch_time_this_week', (select coalesce(sum(d.seconds), 0) from public.watch_time_days d
                             where d.user_id = student_id and d.day > current_date - 7));
end
$$;
revoke execute on function public.get_student_analytics(text) from public, anon;
grant execute on function public.get_student_analytics(text) to authenticated, service_role;
