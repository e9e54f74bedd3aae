-- What students may write: only their profile's own fields, only into open
-- tickets; and objects added later start closed to the API roles.
begin;
\ir helpers.sql

\set closed_chat '''5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d02'''
\set open_chat '''5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01'''

-- A student's profile: the fields the profile screens and the streak write
-- change; the e-mail, address, class and creation date do not.
select pg_temp.act_as(:student);
select pg_temp.check(pg_temp.touched(format(
  $$update public.users set name = 'Asha R', phone = '9000000000', bio = 'Hi', profile_image = 'http://127.0.0.1/me.png',
    streak_count = 3, streak_last_date = '2026-01-02' where id = %L$$, :student)) = 1,
  'a student edits name, phone, bio, picture and streak');
select pg_temp.refused(format($$update public.users set address = 'Elsewhere' where id = %L$$, :student));
select pg_temp.refused(format($$update public.users set class_name = '12' where id = %L$$, :student));
select pg_temp.refused(format($$update public.users set created_at = '2020-01-01' where id = %L$$, :student));
update public.users set email = 'someone.else@kestrova.test' where id = :student;
select pg_temp.act_as_service();
select pg_temp.check((select email from public.users where id = :student) = 'student@kestrova.test',
  'a student cannot give their profile another e-mail address');

-- The profile's address follows the account's.
reset role;
update auth.users set email = 'renamed.student@kestrova.test' where id = :student::uuid;
select pg_temp.check((select email from public.users where id = :student) = 'renamed.student@kestrova.test',
  'the profile follows the account''s new address');

-- Tickets: nobody writes into a closed one.
select pg_temp.act_as(:student);
select pg_temp.refused(format(
  $$insert into public.messages (chat_id, sender_id, message) values (%L, %L, 'still there?')$$, :closed_chat, :student));
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.messages (chat_id, sender_id, message) values (%L, %L, 'hello')$$, :open_chat, :student)) = 1,
  'a student writes into an open ticket');
select pg_temp.act_as(:agent);
select pg_temp.refused(format(
  $$insert into public.messages (chat_id, sender_id, message) values (%L, %L, 'late answer')$$, :closed_chat, :agent));

-- Objects made after the migrations grant the API roles nothing by default.
reset role;
create table public.later_table (id text primary key);
create function public.later_function() returns int language sql as 'select 1';
select pg_temp.check(not has_table_privilege('anon', 'public.later_table', 'select')
  and not has_table_privilege('authenticated', 'public.later_table', 'insert'),
  'a new table is closed to anon and authenticated');
select pg_temp.check(not has_function_privilege('anon', 'public.later_function()', 'execute')
  and not has_function_privilege('authenticated', 'public.later_function()', 'execute'),
  'a new function is closed to anon and authenticated');
rollback;
