-- The devstack's Realtime hub learns of row changes through
-- realtime.broadcast_changes() (see bootstrap.sql) on every table of the
-- supabase_realtime publication. Re-running it is harmless.
do $$
declare
  t record;
begin
  for t in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
    execute format('drop trigger if exists devstack_realtime on %I.%I', t.schemaname, t.tablename);
    execute format('create trigger devstack_realtime after insert or update or delete on %I.%I '
                   'for each row execute function realtime.broadcast_changes()', t.schemaname, t.tablename);
  end loop;
end
$$;
