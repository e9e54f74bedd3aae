-- What a student may write. Migrations before this one set the rules of
-- reading and writing; these tighten three of them, and stop new objects from
-- being open to the API roles by default.

-- Accounts -----------------------------------------------------------------------

-- A student keeps their own profile: the name, phone number, self-description
-- and picture (the profile screens) and the visit streak (the dashboard). The
-- e-mail address is the account's and follows it; the postal address, class
-- and creation date are the platform's. Role and id stay as before.
create or replace function public.guard_user_role() returns trigger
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
    NEW.email := coalesce(nullif(auth.email(), ''), NEW.email);
    NEW.address := null;
    NEW.class_name := null;
    NEW.created_at := now();
    return NEW;
  end if;
  if NEW.role is distinct from OLD.role or NEW.id is distinct from OLD.id then
    raise exception 'role and id of an account can not be changed' using errcode = '42501';
  end if;
  if NEW.address is distinct from OLD.address
     or NEW.class_name is distinct from OLD.class_name
     or NEW.created_at is distinct from OLD.created_at then
    raise exception 'address, class and creation date of an account are kept by the platform'
      using errcode = '42501';
  end if;
  -- The sign-up upsert sends the address as typed; the stored one is the
  -- account's (Auth keeps it in lower case), so it is kept, not refused.
  NEW.email := OLD.email;
  return NEW;
end
$$;

-- The profile's address follows the account's when Auth changes it.
create function public.follow_account_email() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.users set email = NEW.email where id = NEW.id::text;
  return null;
end
$$;

create trigger follow_account_email
  after update of email on auth.users
  for each row when (NEW.email is distinct from OLD.email)
  execute function public.follow_account_email();

-- Support ------------------------------------------------------------------------

-- Messages go only into open tickets, from either side.
drop policy messages_insert on public.messages;
create policy messages_insert on public.messages for insert to authenticated
  with check (sender_id = auth.uid()::text
              and exists (select 1 from public.chats c
                          where c.id = messages.chat_id and c.status = 'open'));

-- Grants -------------------------------------------------------------------------

-- New tables, sequences and functions start closed to the API roles; each
-- migration grants what its objects need, object by object (as the ones
-- before this did after revoking everything).
alter default privileges in schema public revoke all on tables from anon, authenticated;
alter default privileges in schema public revoke all on sequences from anon, authenticated;
-- EXECUTE for everyone is a default of the whole database, so it is revoked
-- there; the API roles' grants are this schema's defaults.
alter default privileges revoke execute on functions from public;
alter default privileges in schema public revoke execute on functions from anon, authenticated;
revoke execute on function public.follow_account_email() from public, anon, authenticated;
