-- Applied after schema.sql: every table of the realtime publication tells the stand-in about each
-- changed row. The payload carries the primary key only (NOTIFY payloads are small); the server
-- reads the row itself as each subscriber, so row-level security decides who sees it.
create schema if not exists standin;

create or replace function standin.notify_change()
returns trigger
language plpgsql
as $$
declare
  keyed jsonb;
  pk jsonb := '{}';
  col text;
begin
  keyed := to_jsonb(case when tg_op = 'DELETE' then old else new end);
  for col in select a.attname from pg_index i join pg_attribute a
               on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
             where i.indrelid = tg_relid and i.indisprimary loop
    pk := pk || jsonb_build_object(col, keyed -> col);
  end loop;
  perform pg_notify('standin_realtime', jsonb_build_object(
    'schema', tg_table_schema, 'table', tg_table_name, 'type', tg_op,
    'commit_timestamp', now(), 'pk', pk)::text);
  return null;
end;
$$;

do $$
declare
  t record;
begin
  for t in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
    execute format('drop trigger if exists standin_notify_change on %I.%I', t.schemaname, t.tablename);
    execute format('create trigger standin_notify_change after insert or update or delete on %I.%I '
                   'for each row execute function standin.notify_change()', t.schemaname, t.tablename);
  end loop;
end;
$$;
