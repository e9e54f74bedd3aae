-- Watch time played while the network was down arrives late and often in
-- several saves at once. The clock rule counted each accepted increase up to
-- "now", so after the first of them the next ones looked faster than the
-- clock and were refused, although every second had been played.
--
-- The mark now moves by exactly the seconds counted: increases fit as long as
-- all seconds counted since the row was made fit into the time since then
-- (plus the slack), however they are split. A client still cannot claim more
-- seconds than the wall clock allows, and stored marks keep their meaning.
create or replace function public.guard_watch_time() returns trigger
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
    NEW.watch_time_counted_at := counted_to + make_interval(secs => added);
  elsif TG_OP = 'INSERT' then
    NEW.watch_time_counted_at := now();
  else
    NEW.watch_time_counted_at := OLD.watch_time_counted_at;
  end if;
  return NEW;
end
$$;
