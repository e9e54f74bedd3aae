// The started devstack as the env file names it (see devstack/README.md), and
// access tokens signed with its secret, for tests that need a student without
// going through sign-up.
import { readFileSync } from 'node:fs';
import { loadDevstackEnv } from '../support/devstack-env.mjs';
import { createHmac, randomUUID } from 'node:crypto';

export const env = loadDevstackEnv();

const base64url = (text) => Buffer.from(text).toString('base64url');

// An access token as Auth would issue it, signed with the stack's secret.
export function mintToken(claims) {
  const secret = readFileSync(`${env.DEVSTACK_DATA_DIR}/secrets/jwt_secret`, 'utf8').trim();
  const now = Math.floor(Date.now() / 1000);
  const body = base64url(JSON.stringify({ role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600, ...claims }));
  const input = `${base64url('{"alg":"HS256","typ":"JWT"}')}.${body}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}


// REST as the service role: rows for tests, whatever the policies say.
export const rest = (path, init = {}) => fetch(`${env.SUPABASE_URL}/rest/v1/${path}`, {
  ...init,
  headers: {
    apikey: env.SUPABASE_SERVICE_ROLE_KEY,
    Authorization: `Bearer ${env.SUPABASE_SERVICE_ROLE_KEY}`,
    'Content-Type': 'application/json',
    Prefer: 'return=representation',
    ...init.headers,
  },
});

export async function insert(table, row) {
  const response = await rest(table, { method: 'POST', body: JSON.stringify(row) });
  if (response.status !== 201) throw new Error(`insert into ${table}: ${response.status} ${await response.text()}`);
  return (await response.json())[0];
}

// A student known only to the database: its users row and a signed token.
export async function student() {
  const id = randomUUID();
  await insert('users', { id, name: `Student ${id.slice(0, 8)}`, email: `${id}@kestrova.test`, role: 'student' });
  return { id, token: mintToken({ sub: id }) };
}

