-- Watch time and resume position of a chapter, saved by the player while it plays.
--
-- Watch time feeds the learning figures, so a student's client must not be
-- able to claim more than it could have played: an increase is refused when it
-- exceeds the wall-clock time since the seconds counted before plus a small
-- slack. The reference point lives in a column that only this trigger sets.

alter table public.chapter_progress
  add column watch_time_counted_at timestamptz,
  add column last_watch_save_id text;

-- The seconds counted so far stand for playback up to watch_time_counted_at;
-- new seconds fit when they end no later than now plus the slack. Unused
-- credit is not banked: after an accepted increase the mark is at least now.
create function public.guard_watch_time() returns trigger
language plpgsql set search_path = '' as $$
declare
  slack constant interval := interval '15 seconds';
  added integer;
  counted_to timestamptz;
begin
  if TG_OP = 'INSERT' then
    added := NEW.watch_time_seconds;
    counted_to := now();
  else
    added := NEW.watch_time_seconds - OLD.watch_time_seconds;
    counted_to := coalesce(OLD.watch_time_counted_at, now());
  end if;
  if added > 0 then
    -- Only the API's callers are held to the clock; the platform's own
    -- writers (seed, service role, maintenance) are trusted.
    if current_user in ('anon', 'authenticated')
       and counted_to + make_interval(secs => added) > now() + slack then
      raise exception 'watch time grows faster than the clock'
        using errcode = '22023', hint = 'added ' || added || ' seconds';
    end if;
    NEW.watch_time_counted_at := greatest(counted_to + make_interval(secs => added), now());
  elsif TG_OP = 'INSERT' then
    NEW.watch_time_counted_at := now();
  else
    NEW.watch_time_counted_at := OLD.watch_time_counted_at;
  end if;
  return NEW;
end
$$;

create trigger guard_watch_time
  before insert or update on public.chapter_progress
  for each row execute function public.guard_watch_time();

-- Adds seconds played, and the position when given, to the caller's row of
-- the chapter. A save sent again under the id of the last one adds nothing,
-- so a save whose answer was lost can safely be sent again.
create function public.record_watch_progress(p_chapter_id text, p_seconds integer,
                                             p_position integer default null,
                                             p_save_id text default null)
returns jsonb
language plpgsql security invoker set search_path = '' as $$
declare
  saved public.chapter_progress;
begin
  if auth.uid() is null then
    raise exception 'sign in to save watch time' using errcode = '42501';
  end if;
  if p_seconds is null or p_seconds < 0 or p_position < 0 then
    raise exception 'seconds and position cannot be negative' using errcode = '22023';
  end if;
  -- The row first, then the seconds: an insert carrying them would be held
  -- to the clock of a new row even when the row exists.
  insert into public.chapter_progress (user_id, course_id, chapter_id, updated_at)
  values (auth.uid()::text, (select ch.course_id from public.chapters ch where ch.id = p_chapter_id),
          p_chapter_id, now())
  on conflict (user_id, chapter_id) do nothing;
  update public.chapter_progress cp set
    watch_time_seconds = cp.watch_time_seconds
      + case when p_save_id is not null and cp.last_watch_save_id is not distinct from p_save_id
             then 0 else p_seconds end,
    last_position_seconds = coalesce(p_position, cp.last_position_seconds),
    last_watch_save_id = coalesce(p_save_id, cp.last_watch_save_id),
    updated_at = now()
  where cp.user_id = auth.uid()::text and cp.chapter_id = p_chapter_id
  returning * into saved;
  if saved.id is null then
    raise exception 'no such chapter' using errcode = '42501';
  end if;
  return to_jsonb(saved);
end
$$;

revoke execute on function public.record_watch_progress(text, integer, integer, text) from public, anon;
grant execute on function public.record_watch_progress(text, integer, integer, text) to authenticated;
