-- Tables of the learning platform. Identifiers are texts issued here, except
-- users.id, which is the auth user's id. Every foreign key is the only one
-- between its two tables unless the embedding names its column (the teacher
-- of a course is users!teacher_id), so PostgREST resolves every embedding the
-- client uses without hints.

create table public.users (
  id text primary key,
  name text,
  email text,
  role text not null default 'student' check (role in ('student', 'admin', 'teacher')),
  profile_image text,
  phone text,
  address text,
  bio text,
  class_name text,
  streak_count integer,
  streak_last_date text check (streak_last_date ~ '^\d{4}-\d{2}-\d{2}$'),
  created_at timestamptz not null default now()
);

create table public.instructors (
  id text primary key default gen_random_uuid()::text,
  name text not null,
  profile_image text,
  bio text,
  signature_url text,
  created_at timestamptz not null default now()
);

create table public.courses (
  id text primary key default gen_random_uuid()::text,
  title text not null,
  description text,
  price numeric(12, 2) check (price >= 0),
  thumbnail_url text,
  teacher_id text references public.users (id) on delete set null,
  instructor_id text references public.instructors (id) on delete set null,
  instructor_name text,
  is_published boolean not null default false,
  is_featured boolean not null default false,
  is_enrollment_closed boolean not null default false,
  expiry_days integer check (expiry_days >= 0),
  purchases_count integer not null default 0,
  video_subject text,
  created_at timestamptz not null default now()
);

create table public.chapters (
  id text primary key default gen_random_uuid()::text,
  course_id text not null references public.courses (id) on delete cascade,
  title text not null,
  description text,
  position integer,
  video_url text,
  duration integer check (duration >= 0),
  is_demo boolean not null default false,
  is_published boolean not null default true,
  is_live boolean not null default false,
  live_starts_at timestamptz,
  live_ends_at timestamptz,
  live_status text check (live_status in ('SCHEDULED', 'LIVE', 'ENDED')),
  created_at timestamptz not null default now()
);
create index on public.chapters (course_id);

create table public.lessons (
  id text primary key default gen_random_uuid()::text,
  chapter_id text not null references public.chapters (id) on delete cascade,
  title text not null,
  description text,
  video_url text,
  duration integer check (duration >= 0),
  position integer,
  is_free boolean not null default false,
  created_at timestamptz not null default now()
);
create index on public.lessons (chapter_id);

create table public.attachments (
  id text primary key default gen_random_uuid()::text,
  chapter_id text not null references public.chapters (id) on delete cascade,
  title text,
  name text,
  file_url text not null,
  file_type text,
  created_at timestamptz not null default now()
);
create index on public.attachments (chapter_id);

create table public.offers (
  id text primary key default gen_random_uuid()::text,
  code text check (code = upper(btrim(code))),
  title text,
  description text,
  discount_percentage numeric(5, 2) not null check (discount_percentage > 0 and discount_percentage <= 100),
  expiry_date timestamptz,
  is_active boolean not null default true,
  image_url text,
  course_id text references public.courses (id) on delete cascade,
  created_at timestamptz not null default now()
);
create index on public.offers (code);

create table public.purchases (
  id text primary key default gen_random_uuid()::text,
  user_id text not null references public.users (id) on delete cascade,
  course_id text not null references public.courses (id) on delete cascade,
  amount numeric(12, 2) not null default 0 check (amount >= 0),
  status text not null check (status in ('success', 'failed', 'pending')),
  provider text,
  payment_method text,
  provider_payment_id text,
  coupon_code text,
  expiry_date timestamptz,
  subscription_status text check (subscription_status in ('active', 'expired')),
  created_at timestamptz not null default now()
);
create index on public.purchases (user_id, course_id);
create index on public.purchases (course_id);
-- A verified payment is recorded once, however often its verification is replayed.
create unique index purchases_provider_payment_once
  on public.purchases (provider, provider_payment_id) where provider_payment_id is not null;

create table public.course_reviews (
  id text primary key default gen_random_uuid()::text,
  course_id text not null references public.courses (id) on delete cascade,
  user_id text not null references public.users (id) on delete cascade,
  rating integer not null check (rating between 1 and 5),
  comment text,
  created_at timestamptz not null default now(),
  unique (user_id, course_id)
);
create index on public.course_reviews (course_id);

create table public.chapter_progress (
  id text primary key default gen_random_uuid()::text,
  user_id text not null references public.users (id) on delete cascade,
  course_id text not null references public.courses (id) on delete cascade,
  chapter_id text not null references public.chapters (id) on delete cascade,
  is_completed boolean not null default false,
  updated_at timestamptz not null default now(),
  watch_time_seconds integer not null default 0 check (watch_time_seconds >= 0),
  last_position_seconds integer not null default 0 check (last_position_seconds >= 0),
  unique (user_id, chapter_id)
);
create index on public.chapter_progress (user_id, updated_at desc);

create table public.certificates (
  id text primary key default gen_random_uuid()::text,
  user_id text not null references public.users (id) on delete cascade,
  course_id text not null references public.courses (id) on delete cascade,
  issued_at timestamptz not null default now(),
  certificate_number text not null unique,
  unique (user_id, course_id)
);

create table public.chats (
  id text primary key default gen_random_uuid()::text,
  user_id text not null references public.users (id) on delete cascade,
  status text not null default 'open' check (status in ('open', 'closed')),
  created_at timestamptz not null default now()
);
create index on public.chats (user_id);

create table public.messages (
  id text primary key default gen_random_uuid()::text,
  chat_id text not null references public.chats (id) on delete cascade,
  sender_id text not null references public.users (id) on delete cascade,
  message text not null check (message <> ''),
  reply_to_id text references public.messages (id) on delete set null,
  created_at timestamptz not null default now()
);
create index on public.messages (chat_id, created_at);

create table public.notifications (
  id text primary key default gen_random_uuid()::text,
  title text,
  message text,
  type text default 'general'
    check (type in ('general', 'offer', 'system', 'user', 'course_update', 'live_class', 'chat_reply', 'success')),
  user_id text references public.users (id) on delete cascade,
  course_id text references public.courses (id) on delete cascade,
  chapter_id text references public.chapters (id) on delete set null,
  offer_id text references public.offers (id) on delete set null,
  chat_id text references public.chats (id) on delete set null,
  image_url text,
  is_live boolean not null default false,
  created_at timestamptz not null default now()
);
create index on public.notifications (created_at desc);

create table public.notification_reads (
  id text primary key default gen_random_uuid()::text,
  user_id text not null references public.users (id) on delete cascade,
  notification_id text not null references public.notifications (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (user_id, notification_id)
);
