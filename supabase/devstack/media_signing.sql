-- The devstack's media server gives out paid videos and files only on signed,
-- short-lived addresses. The backend project hands out an address as stored
-- (private.playable); here, an address of this stack's /media/ folder is
-- signed instead: ?expires=<unix time>&signature=<hex HMAC-SHA256 of
-- "<path>?expires=<time>" with a key made at the first start>. The server
-- (devstack/server/MediaGate.cpp) asks private.media_allows before serving a
-- file that a chapter, lesson or attachment names; other files (pictures)
-- stay public. An address is valid for six to seven hours and the same for a
-- whole hour, so that rereading a chapter does not change its video's source.

create table private.media_key (key bytea not null);
insert into private.media_key values (extensions.gen_random_bytes(32));
revoke all on private.media_key from public, anon, authenticated, service_role;

-- The /media/ path an address names, or null for any other address.
create function private.media_path(address text) returns text
language sql immutable set search_path = '' as $$
  select substring(address from '^https?://[^/?#]+(/media/[^?#]*)$')
$$;

create function private.media_signature(path text, expires bigint) returns text
language sql stable security definer set search_path = '' as $$
  select encode(extensions.hmac(convert_to(path || '?expires=' || expires, 'utf8'), k.key, 'sha256'), 'hex')
  from private.media_key k
$$;

create or replace function private.playable(address text) returns text
language sql stable security definer set search_path = '' as $$
  select case when s.path is null then address
              else address || '?expires=' || s.expires
                   || '&signature=' || private.media_signature(s.path, s.expires) end
  from (select private.media_path(address) as path,
               (floor(extract(epoch from now()) / 3600)::bigint + 7) * 3600 as expires) s
$$;

-- Whether the file at `path` may be served to a request carrying `expires`
-- and `signature`. Signatures are compared as their digests, so the time the
-- comparison takes tells nothing about the right one.
create function private.media_allows(path text, expires text, signature text) returns boolean
language sql stable security definer set search_path = '' as $$
  select not exists (select 1 from private.chapters where private.media_path(video_url) = path
                     union all
                     select 1 from private.lessons where private.media_path(video_url) = path
                     union all
                     select 1 from private.attachments where private.media_path(file_url) = path)
      or (coalesce(expires, '') ~ '^[0-9]{1,12}$'
          and expires::bigint > extract(epoch from now())
          and extensions.digest(private.media_signature(path, expires::bigint), 'sha256')
              = extensions.digest(coalesce(signature, ''), 'sha256'))
$$;

revoke execute on function private.media_path(text), private.media_signature(text, bigint),
  private.media_allows(text, text, text) from public, anon, authenticated, service_role;
