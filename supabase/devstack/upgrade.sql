-- Applied at every start: brings a stack seeded by an older devstack up to
-- what the server expects of the tables it owns. Each step is idempotent.
alter table auth.one_time_tokens add column if not exists code_hash text;
alter table auth.one_time_tokens add column if not exists failed_attempts integer not null default 0;
create index if not exists one_time_tokens_code_hash_idx on auth.one_time_tokens (code_hash);
