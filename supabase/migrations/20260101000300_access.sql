-- Privileges and row-level security. Every table has RLS on; a role sees and
-- changes only what a policy below grants it. The anonymous role may read
-- the published catalogue (a signed-out screen may show it); everything that
-- belongs to a student is theirs alone; an account whose users.role is
-- 'admin' is a support agent and sees every ticket and its messages.

revoke all on all tables in schema public from anon, authenticated;
revoke all on all sequences in schema public from anon, authenticated;
revoke execute on all functions in schema public from public, anon, authenticated;
grant all on all tables in schema public to service_role;
grant all on all sequences in schema public to service_role;
grant execute on all functions in schema public to service_role;

-- Reads go through the policies; a role without a policy simply sees no rows.
grant select on all tables in schema public to anon, authenticated;
-- Signed out, people are only names and pictures next to courses and reviews.
revoke select on public.users from anon;
grant select (id, name, profile_image, bio) on public.users to anon;
grant insert, update on public.users to authenticated;
grant insert on public.purchases to authenticated;
grant insert on public.course_reviews to authenticated;
grant insert, update on public.chapter_progress to authenticated;
grant insert on public.chats to authenticated;
grant update (status) on public.chats to authenticated;
grant insert on public.messages to authenticated;
grant insert on public.notifications to authenticated;
grant insert, update on public.notification_reads to authenticated;

grant execute on function
  public.is_admin(), public.has_purchased(text), public.free_enrolment_allowed(text, text)
  to anon, authenticated;
grant execute on function public.get_student_analytics(text) to authenticated;

alter table public.users enable row level security;
alter table public.instructors enable row level security;
alter table public.courses enable row level security;
alter table public.chapters enable row level security;
alter table public.lessons enable row level security;
alter table public.attachments enable row level security;
alter table public.offers enable row level security;
alter table public.purchases enable row level security;
alter table public.course_reviews enable row level security;
alter table public.chapter_progress enable row level security;
alter table public.certificates enable row level security;
alter table public.chats enable row level security;
alter table public.messages enable row level security;
alter table public.notifications enable row level security;
alter table public.notification_reads enable row level security;

-- Accounts: your own row; teachers of published courses, authors of the
-- reviews you can see and (for agents) ticket owners are readable because
-- their names and pictures are shown with their work. Each set is read once
-- per statement rather than once per row.
-- public.guard_user_role keeps the role out of the caller's hands.
create policy users_read on public.users for select to anon, authenticated
  using (id = (select auth.uid()::text)
         or id in (select c.teacher_id from public.courses c where c.is_published)
         or id in (select r.user_id from public.course_reviews r)
         or ((select public.is_admin()) and id in (select t.user_id from public.chats t)));
create policy users_insert_own on public.users for insert to authenticated
  with check (id = auth.uid()::text);
create policy users_update_own on public.users for update to authenticated
  using (id = auth.uid()::text) with check (id = auth.uid()::text);

-- Catalogue: published courses and everything in them; a student keeps
-- seeing a course they hold a purchase of. What belongs to a course is
-- visible when the course is: the inner reads pass through the course's and
-- chapter's own policies, and the planner turns them into plain joins.
create policy instructors_read on public.instructors for select to anon, authenticated
  using (true);
create policy courses_read on public.courses for select to anon, authenticated
  using (is_published or public.has_purchased(id));
create policy chapters_read on public.chapters for select to anon, authenticated
  using (exists (select 1 from public.courses c where c.id = chapters.course_id));
create policy lessons_read on public.lessons for select to anon, authenticated
  using (exists (select 1 from public.chapters ch where ch.id = lessons.chapter_id));
create policy attachments_read on public.attachments for select to anon, authenticated
  using (exists (select 1 from public.chapters ch where ch.id = attachments.chapter_id));
create policy offers_read on public.offers for select to anon, authenticated
  using (is_active);
create policy reviews_read on public.course_reviews for select to anon, authenticated
  using (exists (select 1 from public.courses c where c.id = course_reviews.course_id));
create policy reviews_insert_enrolled on public.course_reviews for insert to authenticated
  with check (user_id = auth.uid()::text and public.has_purchased(course_id));

-- Purchases: paid ones are recorded by the payment backend (service role);
-- a student may only record a free enrolment for themself.
create policy purchases_read_own on public.purchases for select to authenticated
  using (user_id = auth.uid()::text);
create policy purchases_insert_free on public.purchases for insert to authenticated
  with check (
    user_id = auth.uid()::text
    and amount = 0
    and status = 'success'
    and provider is null
    and provider_payment_id is null
    and coalesce(payment_method, 'free') = 'free'
    and coalesce(subscription_status, 'active') = 'active'
    and public.free_enrolment_allowed(course_id, coupon_code));

-- Progress and certificates belong to their student.
create policy progress_read_own on public.chapter_progress for select to authenticated
  using (user_id = auth.uid()::text);
create policy progress_insert_own on public.chapter_progress for insert to authenticated
  with check (user_id = auth.uid()::text
              and exists (select 1 from public.chapters ch where ch.id = chapter_progress.chapter_id));
create policy progress_update_own on public.chapter_progress for update to authenticated
  using (user_id = auth.uid()::text)
  with check (user_id = auth.uid()::text
              and exists (select 1 from public.chapters ch where ch.id = chapter_progress.chapter_id));
create policy certificates_read_own on public.certificates for select to authenticated
  using (user_id = auth.uid()::text);

-- Support: a student opens and closes their own tickets; an agent sees all,
-- closes and reopens.
create policy chats_read on public.chats for select to authenticated
  using (user_id = auth.uid()::text or public.is_admin());
create policy chats_insert_own on public.chats for insert to authenticated
  with check (user_id = auth.uid()::text and status = 'open');
create policy chats_close_own on public.chats for update to authenticated
  using (user_id = auth.uid()::text)
  with check (user_id = auth.uid()::text and status = 'closed');
create policy chats_agent_update on public.chats for update to authenticated
  using (public.is_admin()) with check (public.is_admin());
create policy messages_read on public.messages for select to authenticated
  using (exists (select 1 from public.chats c where c.id = messages.chat_id));
create policy messages_insert on public.messages for insert to authenticated
  with check (sender_id = auth.uid()::text
              and exists (select 1 from public.chats c where c.id = messages.chat_id));

-- Notifications: a student reads what is addressed to them by the audience
-- rule (everyone or them; course-bound kinds only for that course's
-- students). The one kind a client publishes is an agent's reply, addressed
-- to the owner of the ticket it answers.
create policy notifications_read on public.notifications for select to authenticated
  using (
    (user_id is null or user_id = auth.uid()::text)
    and (course_id is null
         or coalesce(type, 'general') in ('general', 'offer', 'system', 'user')
         or public.has_purchased(course_id)));
create policy notifications_agent_reply on public.notifications for insert to authenticated
  with check (
    public.is_admin()
    and type = 'chat_reply'
    and exists (select 1 from public.chats c
                where c.id = notifications.chat_id and c.user_id = notifications.user_id));
create policy reads_read_own on public.notification_reads for select to authenticated
  using (user_id = auth.uid()::text);
create policy reads_insert_own on public.notification_reads for insert to authenticated
  with check (user_id = auth.uid()::text);
create policy reads_update_own on public.notification_reads for update to authenticated
  using (user_id = auth.uid()::text) with check (user_id = auth.uid()::text);
