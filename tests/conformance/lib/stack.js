// The running devstack as the official client sees it. The stack is named by
// the env file in KESTROVA_DEVSTACK_ENV (written by devstack/start).
import { loadDevstackEnv } from '../../support/devstack-env.mjs';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

export const env = loadDevstackEnv();

// Seeded rows the tests name (see supabase/seed.sql).
export const seed = {
  student: 'a1111111-1111-4111-8111-111111111111',
  agent: 'a2222222-2222-4222-8222-222222222222',
  otherStudent: 'c0000000-0000-4000-8000-000000000001',
  openChat: '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01',
  othersChat: '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d03',
  publishedCourses: 13,
};

export function client(key = env.SUPABASE_ANON_KEY) {
  return createClient(env.SUPABASE_URL, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
}

export async function signedIn(email, password) {
  const c = client();
  const { data, error } = await c.auth.signInWithPassword({ email, password });
  if (error) throw new Error(`sign-in of ${email} failed: ${error.message}`);
  return { client: c, user: data.user, session: data.session };
}

export const demoStudent = () => signedIn(env.DEMO_STUDENT_EMAIL, env.DEMO_STUDENT_PASSWORD);
export const demoAgent = () => signedIn(env.DEMO_ADMIN_EMAIL, env.DEMO_ADMIN_PASSWORD);

let made = 0;
export function uniqueEmail(prefix = 'student') {
  return `${prefix}-${process.pid}-${Date.now()}-${made++}@kestrova.test`;
}

// A new student, signed up the way the sign-up screen does it: the Auth
// sign-up with metadata, then the upsert of the profile row.
export async function freshStudent(name = 'Test Student') {
  const c = client();
  const email = uniqueEmail();
  const password = `Pw-${Math.random().toString(36).slice(2)}-x9`;
  const { data, error } = await c.auth.signUp({
    email, password, options: { data: { name, phone: '9123456789', role: 'student' } },
  });
  if (error) throw new Error(`sign-up failed: ${error.message}`);
  const upsert = await c.from('users').upsert({
    id: data.user.id, name, email, phone: '9123456789', role: 'student', profile_image: null,
  });
  if (upsert.error) throw new Error(`profile upsert failed: ${upsert.error.message}`);
  return { client: c, user: data.user, email, password };
}

// The mails Auth has "sent" to an address, oldest first.
export async function outbox(email) {
  const response = await fetch(`${env.SUPABASE_URL}/devstack/v1/outbox?email=${encodeURIComponent(email)}`, {
    headers: { apikey: env.SUPABASE_SERVICE_ROLE_KEY, Authorization: `Bearer ${env.SUPABASE_SERVICE_ROLE_KEY}` },
  });
  if (!response.ok) throw new Error(`outbox answered ${response.status}`);
  return response.json();
}

export function isoNow(offsetMs = 0) {
  return new Date(Date.now() + offsetMs).toISOString();
}
