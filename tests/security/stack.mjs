// The running devstack for the security tests: its addresses and keys, and
// requests that can come from another loopback address than 127.0.0.1, so a
// test that exhausts a per-client limit does not take it from the other tests
// sharing the stack.
import http from 'node:http';
import { randomBytes, randomUUID } from 'node:crypto';
import { loadDevstackEnv } from '../support/devstack-env.mjs';

export const env = loadDevstackEnv();

// A loopback address of its own for one test (127.x.y.z routes to lo).
export function ownClientAddress() {
  const [a, b, c] = randomBytes(3);
  return `127.${1 + (a % 250)}.${b}.${2 + (c % 250)}`;
}

// One request; `from` picks the source address. Answers {status, headers, body, json}.
export function request(path, { method = 'GET', headers = {}, body, from, key = env.SUPABASE_ANON_KEY } = {}) {
  const url = new URL(path, env.SUPABASE_URL);
  const payload = body === undefined ? undefined : typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = http.request(url, {
      method,
      localAddress: from,
      headers: {
        ...(key ? { apikey: key } : {}),
        ...(payload !== undefined && !headers['Content-Type'] ? { 'Content-Type': 'application/json' } : {}),
        ...headers,
      },
    }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString();
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, headers: res.headers, body: text, json });
      });
    });
    req.on('error', reject);
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

export const uniqueEmail = (what) => `${what}-${randomUUID().slice(0, 12)}@security.test`;

// A fresh account signed up through Auth: {email, password, session}.
export async function signUp(what, { from } = {}) {
  const email = uniqueEmail(what);
  const password = `pw-${randomUUID()}`;
  const answer = await request('/auth/v1/signup', { method: 'POST', body: { email, password }, from });
  if (answer.status !== 200) throw new Error(`sign-up: ${answer.status} ${answer.body}`);
  return { email, password, session: answer.json };
}

export async function outbox(email) {
  const answer = await request(`/devstack/v1/outbox?email=${encodeURIComponent(email)}`, { key: env.SUPABASE_SERVICE_ROLE_KEY });
  return answer.json;
}

// REST as `token`'s user (anon when none).
export function rest(path, { token, ...init } = {}) {
  return request(`/rest/v1/${path}`, {
    ...init,
    headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...init.headers },
  });
}
