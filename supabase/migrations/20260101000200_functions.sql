-- Helpers the row policies call, the triggers that keep derived data, and the
-- analytics procedure. Helpers that read other tables run as their owner so
-- that policies never recurse into each other; all of them pin search_path.

-- Who is asking ----------------------------------------------------------------

create function public.is_admin() returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.users u where u.id = auth.uid()::text and u.role = 'admin')
$$;

-- A successful purchase, whether or not its access has run out: enough to
-- review the course and to keep seeing it after it is unpublished.
create function public.has_purchased(p_course_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.purchases p
    where p.user_id = auth.uid()::text and p.course_id = p_course_id and p.status = 'success')
$$;

-- The only purchase a client may record itself: a free enrolment in an open
-- course, either free or made free by a valid coupon giving 100% on it.
create function public.free_enrolment_allowed(p_course_id text, p_coupon_code text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.courses c
    where c.id = p_course_id
      and c.is_published
      and not c.is_enrollment_closed
      and (coalesce(c.price, 0) = 0
           or exists (
             select 1 from public.offers o
             where o.code = upper(btrim(p_coupon_code))
               and o.is_active
               and o.expiry_date > now()
               and o.discount_percentage >= 100
               and (o.course_id is null or o.course_id = c.id))))
$$;

-- Accounts ---------------------------------------------------------------------

-- Every auth account gets its profile row at once, so that a sign-up whose
-- session is not open yet still leaves a profile behind.
create function public.handle_new_auth_user() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into public.users (id, name, email, phone, role)
  values (NEW.id::text, NEW.raw_user_meta_data ->> 'name', NEW.email,
          NEW.raw_user_meta_data ->> 'phone', 'student')
  on conflict (id) do nothing;
  return NEW;
end
$$;

create trigger on_auth_user_created
  after insert on auth.users
  for each row execute function public.handle_new_auth_user();

-- Roles are given outside the program: an API caller can only be a student.
create function public.guard_user_role() returns trigger
language plpgsql as $$
begin
  if current_user not in ('anon', 'authenticated') then
    return NEW;
  end if;
  if TG_OP = 'INSERT' then
    if coalesce(NEW.role, 'student') <> 'student' then
      raise exception 'role % can not be chosen at sign-up', NEW.role using errcode = '42501';
    end if;
    NEW.role := 'student';
  elsif NEW.role is distinct from OLD.role or NEW.id is distinct from OLD.id then
    raise exception 'role and id of an account can not be changed' using errcode = '42501';
  end if;
  return NEW;
end
$$;

create trigger guard_user_role
  before insert or update on public.users
  for each row execute function public.guard_user_role();

-- Purchases --------------------------------------------------------------------

-- A free enrolment in a course with limited access ends like a paid one.
create function public.set_client_purchase_expiry() returns trigger
language plpgsql as $$
declare
  days integer;
begin
  if current_user in ('anon', 'authenticated') and NEW.status = 'success' then
    select c.expiry_days into days from public.courses c where c.id = NEW.course_id;
    NEW.expiry_date := case when coalesce(days, 0) > 0 then now() + make_interval(days => days) end;
  end if;
  return NEW;
end
$$;

create trigger set_client_purchase_expiry
  before insert on public.purchases
  for each row execute function public.set_client_purchase_expiry();

create function public.refresh_purchases_count(p_course_id text) returns void
language sql security definer set search_path = '' as $$
  update public.courses c
  set purchases_count = (
    select count(distinct p.user_id) from public.purchases p
    where p.course_id = p_course_id and p.status = 'success')
  where c.id = p_course_id
$$;

-- Certificates -------------------------------------------------------------------

create sequence public.certificate_number_seq;

-- A certificate is issued once a student who holds a successful purchase of
-- the course has completed every one of its chapters (live classes included:
-- they are chapters of the course like any other and count towards its
-- percentage everywhere).
create function public.issue_certificate_if_complete(p_user_id text, p_course_id text) returns void
language plpgsql security definer set search_path = '' as $$
begin
  -- Two writes completing the last chapters at once must not both miss the
  -- other's row: the second waits here and then sees the first.
  perform pg_advisory_xact_lock(hashtext('certificate:' || p_user_id || ':' || p_course_id));
  if not exists (select 1 from public.purchases p
                 where p.user_id = p_user_id and p.course_id = p_course_id and p.status = 'success')
     or not exists (select 1 from public.chapters ch where ch.course_id = p_course_id)
     or exists (select 1 from public.chapters ch
                where ch.course_id = p_course_id
                  and not exists (select 1 from public.chapter_progress cp
                                  where cp.user_id = p_user_id and cp.chapter_id = ch.id and cp.is_completed)) then
    return;
  end if;
  insert into public.certificates (user_id, course_id, certificate_number)
  values (p_user_id, p_course_id,
          'KSV-' || to_char(now() at time zone 'utc', 'YYYY') || '-'
                 || lpad(nextval('public.certificate_number_seq')::text, 6, '0'))
  on conflict (user_id, course_id) do nothing;
end
$$;

create function public.after_purchase_change() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if TG_OP in ('UPDATE', 'DELETE') then
    perform public.refresh_purchases_count(OLD.course_id);
  end if;
  if TG_OP in ('INSERT', 'UPDATE') then
    if TG_OP = 'INSERT' or NEW.course_id is distinct from OLD.course_id then
      perform public.refresh_purchases_count(NEW.course_id);
    end if;
    if NEW.status = 'success' then
      perform public.issue_certificate_if_complete(NEW.user_id, NEW.course_id);
    end if;
  end if;
  return null;
end
$$;

create trigger after_purchase_change
  after insert or update or delete on public.purchases
  for each row execute function public.after_purchase_change();

-- Progress -------------------------------------------------------------------------

-- The course of a progress row is its chapter's course, whatever the writer said.
create function public.set_progress_course() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  select ch.course_id into NEW.course_id from public.chapters ch where ch.id = NEW.chapter_id;
  return NEW;
end
$$;

create trigger set_progress_course
  before insert or update on public.chapter_progress
  for each row execute function public.set_progress_course();

create function public.after_progress_change() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if NEW.is_completed then
    perform public.issue_certificate_if_complete(NEW.user_id, NEW.course_id);
  end if;
  return null;
end
$$;

create trigger after_progress_change
  after insert or update on public.chapter_progress
  for each row execute function public.after_progress_change();

-- Analytics --------------------------------------------------------------------------

-- The learning figures of one student, for that student only (or the service
-- role). Enrolled courses are those with a successful purchase, oldest first.
create function public.get_student_analytics(student_id text) returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  result jsonb;
begin
  if student_id is null
     or (student_id is distinct from auth.uid()::text and auth.role() is distinct from 'service_role') then
    raise exception 'analytics are available only for your own account' using errcode = '42501';
  end if;

  with enrolled as (
    select p.course_id, min(p.created_at) as enrolled_at
    from public.purchases p
    where p.user_id = student_id and p.status = 'success'
    group by p.course_id
  ), per_course as (
    select e.course_id, c.title, e.enrolled_at,
           (select count(*) from public.chapters ch where ch.course_id = e.course_id) as total,
           (select count(*) from public.chapter_progress cp
              join public.chapters ch on ch.id = cp.chapter_id
            where cp.user_id = student_id and ch.course_id = e.course_id and cp.is_completed) as completed,
           exists (select 1 from public.certificates ce
                   where ce.user_id = student_id and ce.course_id = e.course_id) as has_certificate
    from enrolled e
    join public.courses c on c.id = e.course_id
  )
  select jsonb_build_object(
    'courses_enrolled', (select count(*) from per_course),
    'total_watch_time', (select coalesce(sum(cp.watch_time_seconds), 0)
                           from public.chapter_progress cp where cp.user_id = student_id),
    'course_progress', coalesce((
      select jsonb_agg(jsonb_build_object(
               'course_id', pc.course_id,
               'course_title', pc.title,
               'completed_chapters', pc.completed,
               'total_chapters', pc.total,
               'completion_percentage',
                 case when pc.total = 0 then 0 else round(pc.completed * 100.0 / pc.total, 2)::float8 end,
               'has_certificate', pc.has_certificate)
             order by pc.enrolled_at, pc.course_id)
      from per_course pc), '[]'::jsonb))
  into result;
  return result;
end
$$;

-- Read marks ------------------------------------------------------------------------

-- Marking several notifications read in one insert must not fail as a whole
-- because one of them was marked read meanwhile (by the pop-up, say): a mark
-- that already exists is simply kept.
create function public.skip_existing_read_mark() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  -- Only for the caller's own marks: someone else's row goes on to the row
  -- policy and is refused, telling nothing about that student's reading.
  if (auth.uid() is null or NEW.user_id = auth.uid()::text)
     and exists (select 1 from public.notification_reads r
                 where r.user_id = NEW.user_id and r.notification_id = NEW.notification_id) then
    return null;
  end if;
  return NEW;
end
$$;

create trigger skip_existing_read_mark
  before insert on public.notification_reads
  for each row execute function public.skip_existing_read_mark();
