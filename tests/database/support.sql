-- Support tickets: students see and close their own; the agent sees all,
-- closes, reopens and publishes replies to the ticket's owner only.
begin;
\ir helpers.sql

\set open_chat '''5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01'''
\set others_chat '''5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d03'''

select pg_temp.act_as(:student);
select pg_temp.check((select count(*) from public.chats) = 2, 'a student lists only their own tickets');
select pg_temp.check((select count(*) from public.messages where chat_id = :others_chat) = 0,
  'a student reads no message of another ticket');
insert into public.chats (user_id) values (:student) returning id as new_chat, status as new_status \gset
select pg_temp.check(:'new_status' = 'open', 'a new ticket is open by default');
select pg_temp.refused(format($$insert into public.chats (user_id) values (%L)$$, :other));
select pg_temp.refused(format($$insert into public.chats (user_id, status) values (%L, 'closed')$$, :student));
select pg_temp.refused(format(
  $$insert into public.messages (chat_id, sender_id, message) values (%L, %L, 'hi')$$, :others_chat, :student));
select pg_temp.refused(format(
  $$insert into public.messages (chat_id, sender_id, message) values (%L, %L, 'spoofed')$$, :open_chat, :agent));
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.messages (chat_id, sender_id, message) values (%L, %L, 'thanks')$$, :open_chat, :student)) = 1,
  'a student writes in their own ticket');
select pg_temp.check(pg_temp.touched(format($$update public.chats set status = 'closed' where id = %L$$, :others_chat)) = 0,
  'a student cannot close another student''s ticket');
select pg_temp.check(pg_temp.touched(format($$update public.chats set status = 'closed' where id = %L$$, :'new_chat')) = 1,
  'a student closes their own ticket');
select pg_temp.refused(format($$update public.chats set status = 'open' where id = %L$$, :'new_chat'));
select pg_temp.refused(format($$update public.chats set user_id = %L where id = %L$$, :other, :open_chat));
select pg_temp.refused(format(
  $$insert into public.notifications (title, type, user_id, chat_id) values ('Support Reply', 'chat_reply', %L, %L)$$,
  :student, :open_chat));

select pg_temp.act_as(:agent);
select pg_temp.check((select count(*) from public.chats) = 4, 'the agent lists every ticket');
select pg_temp.check((select count(*) from public.messages where chat_id = :others_chat) = 1,
  'the agent reads every ticket''s messages');
select pg_temp.check(
  (select count(*) from public.chats c join public.users u on u.id = c.user_id) = 4,
  'the agent can embed every ticket''s owner');
select pg_temp.check(pg_temp.touched(format($$update public.chats set status = 'open' where id = %L$$, :'new_chat')) = 1,
  'the agent reopens a ticket');
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.messages (chat_id, sender_id, message) values (%L, %L, 'On it.')$$, :others_chat, :agent)) = 1,
  'the agent answers any ticket');
select pg_temp.check(pg_temp.touched(format(
  $$insert into public.notifications (title, message, type, user_id, chat_id) values ('Support Reply', 'On it.', 'chat_reply', %L, %L)$$,
  :other, :others_chat)) = 1,
  'the agent notifies the ticket''s owner');
select pg_temp.refused(format(
  $$insert into public.notifications (title, type, user_id, chat_id) values ('Support Reply', 'chat_reply', %L, %L)$$,
  :student, :others_chat));
select pg_temp.refused($$insert into public.notifications (title, type) values ('Sale!', 'offer')$$);
rollback;
