-- Included by every database test. Each test runs in one transaction that
-- ends in ROLLBACK, so the shared stack keeps its seed data.
\set ON_ERROR_STOP on
\set QUIET on
set client_min_messages = warning;

\set student '''a1111111-1111-4111-8111-111111111111'''
\set agent '''a2222222-2222-4222-8222-222222222222'''
\set other '''c0000000-0000-4000-8000-000000000001'''

-- Switches the transaction to an API role with the claims PostgREST would
-- set for that caller (null: a signed-out caller with the anon key).
create function pg_temp.act_as(uid text) returns void language sql as $$
  select set_config('role', case when uid is null then 'anon' else 'authenticated' end, true),
         set_config('request.jwt.claims',
                    case when uid is null then '{"role":"anon"}'
                         else json_build_object('sub', uid, 'role', 'authenticated', 'aud', 'authenticated')::text end,
                    true);
$$;

create function pg_temp.act_as_service() returns void language sql as $$
  select set_config('role', 'service_role', true),
         set_config('request.jwt.claims', '{"role":"service_role"}', true);
$$;

create function pg_temp.check(ok boolean, what text) returns void language plpgsql as $$
begin
  if ok is not true then
    raise exception 'check failed: %', what;
  end if;
end
$$;

-- Runs a statement that must be refused with the given SQLSTATE.
create function pg_temp.refused(statement text, expected text default '42501') returns void language plpgsql as $$
begin
  begin
    execute statement;
  exception when others then
    if sqlstate <> expected then
      raise exception 'expected % but got % (%) from: %', expected, sqlstate, sqlerrm, statement;
    end if;
    return;
  end;
  raise exception 'expected % but it succeeded: %', expected, statement;
end
$$;

-- Runs a statement and answers how many rows it touched.
create function pg_temp.touched(statement text) returns bigint language plpgsql as $$
declare
  n bigint;
begin
  execute statement;
  get diagnostics n = row_count;
  return n;
end
$$;

-- A fresh account made the way the Auth server makes one.
create function pg_temp.new_account(email text, meta jsonb default '{}') returns text language sql as $$
  insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data)
  values (email, extensions.crypt('secret-pass', extensions.gen_salt('bf', 4)), now(), meta)
  returning id::text
$$;

-- New functions are not executable by everyone by default; the helpers are
-- called as the API roles, so they say so themselves.
do $$
begin
  execute format('grant execute on all functions in schema %I to public', pg_my_temp_schema()::regnamespace);
end
$$;
