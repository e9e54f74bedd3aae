-- Other people's accounts show only their public face. A student's e-mail,
-- phone, postal address, class and streak are read by the student and, for
-- the owners of their tickets, by the support agents; everyone else sees a
-- name, a picture and a bio, where the program shows them: the teachers of
-- published courses and the authors of reviews.
--
-- PostgreSQL cannot hide columns row by row on one table, so the table now
-- shows only the rows whose every column the caller may read, and the public
-- face of the others is the view public.profiles. The view runs as its owner
-- (the default for views, on a hosted project too): the rows it picks are the
-- ones the former policy let every caller read, and it has no private column.
-- It shows users.id under its own name, so the program embeds it through the
-- foreign keys that point at users, as PostgREST follows a view's columns
-- back to its table.

drop policy users_read on public.users;
create policy users_read on public.users for select to authenticated
  using (id = (select auth.uid()::text)
         or ((select public.is_admin()) and id in (select t.user_id from public.chats t)));
-- Signed out, nobody's row of the table is readable; the catalogue's teachers
-- and reviewers come from the view.
revoke select on public.users from anon;

create view public.profiles with (security_barrier = true) as
  select u.id, u.name, u.profile_image, u.bio
  from public.users u
  where u.id in (select c.teacher_id from public.courses c where c.is_published)
     or u.id in (select r.user_id from public.course_reviews r)
     or u.id = (select auth.uid()::text)
     or ((select public.is_admin()) and u.id in (select t.user_id from public.chats t));
revoke all on public.profiles from anon, authenticated;
grant select on public.profiles to anon, authenticated;
grant all on public.profiles to service_role;
