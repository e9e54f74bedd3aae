-- What a hosted Supabase project already provides before the first migration
-- runs: the API roles, the `auth` schema with its tables and claim helpers,
-- and the `realtime` change feed used by the devstack server. Applied by
-- devstack/start only; never deployed to a hosted project.
--
-- Auth tables (read and written only by the devstack server, as superuser):
--   auth.users            accounts; bcrypt hashes in encrypted_password
--                         (extensions.crypt(pw, extensions.gen_salt('bf'))).
--   auth.sessions         one row per sign-in; its id is the JWT's session_id.
--   auth.refresh_tokens   rotating refresh tokens; a refresh revokes the used
--                         token and adds a child naming it as parent.
--   auth.one_time_tokens  one row per mail: sha256 hex of its random link token
--                         (token_hash) and of address + code (code_hash); the
--                         wrong tries at its code count in failed_attempts.
--   auth.outbox           mails the stack "sent", served at /devstack/v1/outbox.

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;

-- API roles, as on a hosted project. The server connects as superuser (or as
-- authenticator) and switches to one of the three inside each transaction.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;
grant anon, authenticated, service_role to authenticator;

grant usage on schema public, extensions to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to anon, authenticated, service_role;

-- Auth ----------------------------------------------------------------------

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create table auth.users (
  id uuid primary key default gen_random_uuid(),
  aud text not null default 'authenticated',
  role text not null default 'authenticated',
  email text unique check (email = lower(email)),
  encrypted_password text,
  email_confirmed_at timestamptz,
  confirmation_sent_at timestamptz,
  recovery_sent_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider":"email","providers":["email"]}',
  raw_user_meta_data jsonb not null default '{}',
  is_anonymous boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  not_after timestamptz
);

create table auth.refresh_tokens (
  id bigserial primary key,
  token text not null unique,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent text,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index on auth.refresh_tokens (session_id);

create table auth.one_time_tokens (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  token_type text not null check (token_type in ('magiclink', 'recovery', 'confirmation', 'email_change')),
  token_hash text not null,
  code_hash text,
  relates_to text not null,
  failed_attempts integer not null default 0,
  created_at timestamptz not null default now(),
  used_at timestamptz
);
create index on auth.one_time_tokens (token_hash);
create index on auth.one_time_tokens (code_hash);

create table auth.outbox (
  id bigserial primary key,
  recipient text not null,
  kind text not null,
  subject text not null,
  body text not null,
  link text,
  code text,
  created_at timestamptz not null default now()
);

-- Claim helpers exactly as hosted: the legacy per-claim setting wins, then the
-- claim set PostgREST stores per request.
create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')
  )::jsonb
$$;

create or replace function auth.uid() returns uuid
language sql stable as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;

create or replace function auth.role() returns text
language sql stable as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  )::text
$$;

create or replace function auth.email() returns text
language sql stable as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.email', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'email')
  )::text
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email()
  to anon, authenticated, service_role;

-- Realtime ------------------------------------------------------------------

do $$
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
end
$$;

create schema if not exists realtime;

-- Changes too large for one notification wait here until the hub reads and
-- deletes them. Unlogged: after a crash nobody is waiting for them anyway.
create unlogged table realtime.changes (
  id bigserial primary key,
  payload jsonb not null,
  created_at timestamptz not null default now()
);

-- Row trigger of every published table (see supabase/devstack/change_feed.sql).
-- Runs as its owner so that any API role's write can feed it. A table kept
-- out of the API and shown by a view of its name passes the view's schema as
-- the trigger's argument; the change then names the view, and `relation`
-- the table that holds the row.
create or replace function realtime.broadcast_changes() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  change jsonb;
  body text;
  change_id bigint;
begin
  change := jsonb_build_object(
    'schema', coalesce(TG_ARGV[0], TG_TABLE_SCHEMA),
    'table', TG_TABLE_NAME,
    'relation', format('%I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME),
    'type', TG_OP,
    'commit_timestamp', to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    'id', case when TG_OP = 'DELETE' then to_jsonb(OLD) -> 'id' else to_jsonb(NEW) -> 'id' end,
    'record', case when TG_OP = 'DELETE' then null else to_jsonb(NEW) end,
    'old_record', case when TG_OP = 'INSERT' then null else to_jsonb(OLD) end);
  body := change::text;
  -- pg_notify refuses payloads of 8000 bytes or more.
  if octet_length(body) < 7900 then
    perform pg_notify('devstack_realtime', body);
  else
    insert into realtime.changes (payload) values (change) returning id into change_id;
    perform pg_notify('devstack_realtime', json_build_object('change_id', change_id)::text);
  end if;
  return null;
end
$$;
