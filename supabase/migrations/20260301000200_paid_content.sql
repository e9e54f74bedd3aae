-- Paid content: the addresses of chapter videos and live sessions, lesson
-- videos and chapter files go only to students with access to the course
-- (a successful purchase that has not run out), or to anyone for a free
-- preview (a demo chapter, a free lesson); everyone else reads them as null.
--
-- A policy decides rows, not columns, so the three tables move to schema
-- `private` (not served by the API) and each is shown in `public` by a view
-- of the same name and columns. The views run as the caller, so the tables'
-- row policies (which moved with them) still decide which rows are seen; the
-- caller may read every column but the address, which comes through a
-- function that checks access. Relations, row triggers, the Realtime
-- publication and the existing policies follow the tables.

create schema private;
revoke all on schema private from public;
grant usage on schema private to anon, authenticated, service_role;

alter table public.chapters set schema private;
alter table public.lessons set schema private;
alter table public.attachments set schema private;

-- Who may play a course: a successful purchase whose access has not run out
-- (the access rule of the client), or the service role.
create function private.has_access(p_course_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select auth.role() = 'service_role'
      or exists (
        select 1 from public.purchases p
        where p.user_id = auth.uid()::text and p.course_id = p_course_id and p.status = 'success'
          and (p.expiry_date is null or p.expiry_date >= now())
          and p.subscription_status is distinct from 'expired')
$$;

-- The address as it is handed out. Here as stored; a deployment whose media
-- server signs addresses replaces this function (the devstack does).
create function private.playable(address text) returns text
language sql stable set search_path = '' as $$
  select address
$$;

create function private.chapter_address(p_id text) returns text
language sql stable security definer set search_path = '' as $$
  select private.playable(ch.video_url) from private.chapters ch
  where ch.id = p_id and (ch.is_demo or private.has_access(ch.course_id))
$$;

create function private.lesson_address(p_id text) returns text
language sql stable security definer set search_path = '' as $$
  select private.playable(l.video_url)
  from private.lessons l join private.chapters ch on ch.id = l.chapter_id
  where l.id = p_id and (l.is_free or private.has_access(ch.course_id))
$$;

create function private.attachment_address(p_id text) returns text
language sql stable security definer set search_path = '' as $$
  select private.playable(a.file_url)
  from private.attachments a join private.chapters ch on ch.id = a.chapter_id
  where a.id = p_id and (ch.is_demo or private.has_access(ch.course_id))
$$;

-- Writes through a view reach its table as they are (the service role and
-- the platform's own tools write content); an address left as the view
-- showed it is not written back.
create function private.write_through() returns trigger
language plpgsql as $$
declare
  source regclass := format('private.%I', TG_TABLE_NAME)::regclass;
  address text := TG_ARGV[0];
  columns text;
begin
  if TG_OP = 'DELETE' then
    execute format('delete from %s where id = $1', source) using OLD.id;
    return OLD;
  end if;
  select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into columns
  from pg_attribute a
  where a.attrelid = source and a.attnum > 0 and not a.attisdropped
    and (TG_OP = 'INSERT' or a.attname <> address
         or (to_jsonb(NEW) -> address) is distinct from (to_jsonb(OLD) -> address));
  if TG_OP = 'INSERT' then
    execute format('insert into %s (%s) select %s from jsonb_populate_record(null::%s, $1)',
                   source, columns, columns, source) using to_jsonb(NEW);
  else
    execute format('update %s set (%s) = (select %s from jsonb_populate_record(null::%s, $1)) where id = $2',
                   source, columns, columns, source) using to_jsonb(NEW), OLD.id;
  end if;
  return NEW;
end
$$;

-- Each view lists its table's columns in order, the address through its
-- function, and takes over the table's defaults; the caller may read every
-- column of the table but the address.
do $$
declare
  shown record;
  source regclass;
  columns text;
  readable text;
  d record;
begin
  for shown in select * from (values ('chapters', 'video_url', 'chapter_address'),
                                     ('lessons', 'video_url', 'lesson_address'),
                                     ('attachments', 'file_url', 'attachment_address')) as v(name, address, reader) loop
    source := format('private.%I', shown.name)::regclass;
    select string_agg(case when a.attname = shown.address
                           then format('private.%I(t.id) as %I', shown.reader, a.attname)
                           else format('t.%I', a.attname) end, ', ' order by a.attnum),
           string_agg(quote_ident(a.attname), ', ' order by a.attnum) filter (where a.attname <> shown.address)
      into columns, readable
    from pg_attribute a where a.attrelid = source and a.attnum > 0 and not a.attisdropped;
    execute format('create view public.%I with (security_invoker = true) as select %s from %s t',
                   shown.name, columns, source);
    for d in select a.attname, pg_get_expr(ad.adbin, ad.adrelid) as expr
             from pg_attrdef ad join pg_attribute a on a.attrelid = ad.adrelid and a.attnum = ad.adnum
             where ad.adrelid = source loop
      execute format('alter view public.%I alter column %I set default %s', shown.name, d.attname, d.expr);
    end loop;
    execute format('create trigger write_through instead of insert or update or delete on public.%I '
                   'for each row execute function private.write_through(%L)', shown.name, shown.address);
    execute format('revoke all on %s from anon, authenticated', source);
    execute format('grant select (%s) on %s to anon, authenticated', readable, source);
    execute format('grant all on %s to service_role', source);
    execute format('grant select on public.%I to anon, authenticated', shown.name);
    execute format('grant all on public.%I to service_role', shown.name);
  end loop;
end
$$;

revoke execute on all functions in schema private from public;
grant execute on function private.has_access(text), private.playable(text), private.chapter_address(text),
  private.lesson_address(text), private.attachment_address(text) to anon, authenticated, service_role;
grant execute on function private.write_through() to service_role;
