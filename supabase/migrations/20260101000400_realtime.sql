-- Tables whose changes the client follows live. Full row images let filters
-- on non-key columns match updates and deletes too.
alter publication supabase_realtime add table
  public.notifications, public.notification_reads, public.chapters, public.messages, public.chats;

alter table public.notifications replica identity full;
alter table public.notification_reads replica identity full;
alter table public.chapters replica identity full;
alter table public.messages replica identity full;
alter table public.chats replica identity full;
