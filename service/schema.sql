-- Wisplet sync service schema for a hosted Supabase project (PostgreSQL 15).
-- Safe to run again: every object is created if missing or replaced.

-- One row per note and user. Times of the note itself are ms since the Unix epoch, as the app
-- keeps them; server_updated_at is the service's own write time, the pull cursor.
create table if not exists public.notes (
  user_id           uuid        not null default auth.uid() references auth.users (id) on delete cascade,
  id                text        not null,
  body              text        not null default '',
  html              text,
  tags              text[]      not null default '{}',
  pinned            boolean     not null default false,
  deleted           boolean     not null default false,
  purged            boolean     not null default false,
  color             text,
  created_at        bigint      not null default 0,
  updated_at        bigint      not null default 0,
  server_updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

-- The pull reads one user's rows in (server_updated_at, id) order. A page asked for with
-- server_updated_at >= the last time read starts its scan there instead of at the first row.
create index if not exists notes_user_server_updated_at
  on public.notes (user_id, server_updated_at, id);

-- Days on which a user wrote a note; feeds admin_stats. Not readable by users.
create table if not exists public.note_activity (
  user_id uuid not null references auth.users (id) on delete cascade,
  day     date not null,
  primary key (user_id, day)
);

-- Accounts that may call admin_stats. Add one with:
--   insert into public.admins (user_id) select id from auth.users where email = 'you@example.com';
create table if not exists public.admins (
  user_id    uuid        primary key references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

-- Every write stamps the row with the service's time, whatever the client sent.
create or replace function public.notes_stamp_write()
returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.server_updated_at := now();
  return new;
end;
$$;

drop trigger if exists notes_stamp_write on public.notes;
create trigger notes_stamp_write
  before insert or update on public.notes
  for each row execute function public.notes_stamp_write();

-- Runs as the owner so that a user's write can record activity in a table users cannot touch.
create or replace function public.notes_record_activity()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  insert into public.note_activity (user_id, day)
  values (new.user_id, (new.server_updated_at at time zone 'UTC')::date)
  on conflict do nothing;
  return null;
end;
$$;
revoke all on function public.notes_record_activity() from public, anon, authenticated;
revoke all on function public.notes_stamp_write() from public, anon, authenticated;

drop trigger if exists notes_record_activity on public.notes;
create trigger notes_record_activity
  after insert or update on public.notes
  for each row execute function public.notes_record_activity();

-- Row-level security: a user reads and writes only their own rows. "(select auth.uid())" is
-- worked out once per query, so the user_id condition can use the index; a bare auth.uid() made
-- a pull of 50,000 rows six times slower.
alter table public.notes enable row level security;
alter table public.note_activity enable row level security;
alter table public.admins enable row level security;

drop policy if exists notes_select_own on public.notes;
create policy notes_select_own on public.notes
  for select to authenticated using (user_id = (select auth.uid()));
drop policy if exists notes_insert_own on public.notes;
create policy notes_insert_own on public.notes
  for insert to authenticated with check (user_id = (select auth.uid()));
drop policy if exists notes_update_own on public.notes;
create policy notes_update_own on public.notes
  for update to authenticated using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
drop policy if exists notes_delete_own on public.notes;
create policy notes_delete_own on public.notes
  for delete to authenticated using (user_id = (select auth.uid()));

revoke all on table public.notes from anon, authenticated;
grant select, insert, update, delete on table public.notes to authenticated;
revoke all on table public.note_activity from anon, authenticated;
revoke all on table public.admins from anon, authenticated;

-- Inserts or updates the caller's notes by id. Runs as the caller, so the policies above apply.
-- A stored row is left as it is unless the item's updated_at is greater. Of several items with
-- one id the newest counts.
create or replace function public.push_notes(items jsonb)
returns void
language plpgsql
security invoker
set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  if items is null or jsonb_typeof(items) <> 'array' then
    raise exception 'items must be a JSON array' using errcode = '22023';
  end if;
  if jsonb_array_length(items) > 500 then
    raise exception 'at most 500 items per call' using errcode = '22023';
  end if;

  insert into public.notes as n
    (id, body, html, tags, pinned, deleted, purged, color, created_at, updated_at)
  select distinct on (r.id)
    r.id, coalesce(r.body, ''), r.html, coalesce(r.tags, '{}'),
    coalesce(r.pinned, false), coalesce(r.deleted, false), coalesce(r.purged, false),
    r.color, coalesce(r.created_at, 0), coalesce(r.updated_at, 0)
  from jsonb_to_recordset(items) as r(
    id text, body text, html text, tags text[], pinned boolean, deleted boolean,
    purged boolean, color text, created_at bigint, updated_at bigint)
  order by r.id, r.updated_at desc nulls last
  on conflict (user_id, id) do update set
    body = excluded.body, html = excluded.html, tags = excluded.tags,
    pinned = excluded.pinned, deleted = excluded.deleted, purged = excluded.purged,
    color = excluded.color, created_at = excluded.created_at, updated_at = excluded.updated_at
  where n.updated_at < excluded.updated_at;
end;
$$;
revoke all on function public.push_notes(jsonb) from public, anon;
grant execute on function public.push_notes(jsonb) to authenticated;

-- Usage figures for the administrator page. Runs as the owner to see every user, and so checks
-- the caller itself: anyone not in public.admins gets SQLSTATE 42501.
create or replace function public.admin_stats()
returns jsonb
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  result jsonb;
begin
  if auth.uid() is null or not exists (select 1 from public.admins a where a.user_id = auth.uid()) then
    raise exception 'forbidden: not an administrator' using errcode = '42501';
  end if;

  with per_user as (
    select u.id, u.email, u.created_at, u.last_sign_in_at,
           coalesce(u.raw_user_meta_data ->> 'full_name', u.raw_user_meta_data ->> 'name') as name,
           coalesce(u.raw_app_meta_data ->> 'provider', 'email') as provider,
           max(n.server_updated_at) as last_activity,
           count(n.id) filter (where not n.deleted and not n.purged) as notes,
           count(n.id) filter (where n.deleted and not n.purged) as trash,
           count(n.id) filter (where n.purged) as tombstones,
           coalesce(sum(octet_length(n.body) + coalesce(octet_length(n.html), 0)), 0) as bytes
    from auth.users u
    left join public.notes n on n.user_id = u.id
    group by u.id
  ),
  days as (
    select d::date as day
    from generate_series((now() at time zone 'UTC')::date - 29, (now() at time zone 'UTC')::date, interval '1 day') d
  )
  select jsonb_build_object(
    'summary', jsonb_build_object(
      'users',      (select count(*) from per_user),
      'new7',       (select count(*) from per_user where created_at > now() - interval '7 days'),
      'new30',      (select count(*) from per_user where created_at > now() - interval '30 days'),
      -- A user's latest write is the newest server_updated_at of their rows.
      'active1',    (select count(*) from per_user where last_activity > now() - interval '1 day'),
      'active7',    (select count(*) from per_user where last_activity > now() - interval '7 days'),
      'active30',   (select count(*) from per_user where last_activity > now() - interval '30 days'),
      'notes',      (select coalesce(sum(notes), 0) from per_user),
      'trash',      (select coalesce(sum(trash), 0) from per_user),
      'tombstones', (select coalesce(sum(tombstones), 0) from per_user)
    ),
    'db_bytes',    pg_database_size(current_database()),
    'notes_bytes', pg_total_relation_size('public.notes'),
    'daily', (
      select coalesce(jsonb_agg(jsonb_build_object(
               'day', to_char(days.day, 'YYYY-MM-DD'),
               'active', (select count(*) from public.note_activity a where a.day = days.day),
               'signups', (select count(*) from auth.users u where (u.created_at at time zone 'UTC')::date = days.day)
             ) order by days.day), '[]'::jsonb)
      from days
    ),
    'users', (
      select coalesce(jsonb_agg(jsonb_build_object(
               'id', p.id::text, 'name', p.name, 'email', p.email, 'provider', p.provider,
               'created_at', p.created_at, 'last_sign_in_at', p.last_sign_in_at,
               'last_activity', p.last_activity,
               'notes', p.notes, 'trash', p.trash, 'tombstones', p.tombstones, 'bytes', p.bytes
             ) order by p.created_at), '[]'::jsonb)
      from per_user p
    )
  ) into result;
  return result;
end;
$$;
revoke all on function public.admin_stats() from public, anon;
grant execute on function public.admin_stats() to authenticated;

-- Realtime: changes of notes reach subscribed clients, filtered by their row-level security.
do $$
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
  if not exists (select 1 from pg_publication_tables
                 where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = 'notes') then
    alter publication supabase_realtime add table public.notes;
  end if;
end;
$$;
