-- The demo sign-ins of a devstack: a student and a support agent. Their
-- passwords are made at first start and come in through the environment, so
-- they never appear in a file of the repository. The ids are the ones
-- supabase/seed.sql gives their profiles.
\getenv student_password DEMO_STUDENT_PASSWORD
\getenv admin_password DEMO_ADMIN_PASSWORD

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values
  ('a1111111-1111-4111-8111-111111111111', :'student_email',
   extensions.crypt(:'student_password', extensions.gen_salt('bf', 10)), now(),
   '{"name": "Aarav Sharma", "phone": "9876543210", "role": "student", "email_verified": true}'),
  ('a2222222-2222-4222-8222-222222222222', :'admin_email',
   extensions.crypt(:'admin_password', extensions.gen_salt('bf', 10)), now(),
   '{"name": "Kestrova Support", "phone": "9000000000", "role": "student", "email_verified": true}');
