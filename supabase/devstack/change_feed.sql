-- The devstack's Realtime hub learns of row changes through
-- realtime.broadcast_changes() (see bootstrap.sql) on every table of the
-- supabase_realtime publication. Re-running it is harmless. Tables of schema
-- `private` are shown by views of the same name in `public` and are reported
-- under that name.
do $$
declare
  t record;
begin
  for t in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
    execute format('drop trigger if exists devstack_realtime on %I.%I', t.schemaname, t.tablename);
    execute format('create trigger devstack_realtime after insert or update or delete on %I.%I '
                   'for each row execute function realtime.broadcast_changes(%s)', t.schemaname, t.tablename,
                   case when t.schemaname = 'private' then quote_literal('public') else '' end);
  end loop;
end
$$;
