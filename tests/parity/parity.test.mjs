// Request-shape parity: every case of queries.json is issued by the official
// client and by ours (the parity_driver program) against one capturing
// server on 127.0.0.1; the requests must agree in method, path, query,
// the headers that carry meaning, and body.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createClient } from '@supabase/supabase-js';

const fixture = JSON.parse(readFileSync(new URL('./queries.json', import.meta.url), 'utf8'));
const driver = process.env.PARITY_DRIVER;
const KEY = 'parity-public-key';
const COMPARED_HEADERS = ['apikey', 'authorization', 'accept', 'prefer', 'content-type', 'accept-profile',
  'content-profile', 'x-supabase-api-version'];

const session = {
  access_token: 'header.payload.signature', token_type: 'bearer', expires_in: 3600, refresh_token: 'refresh-1',
  user: { id: 'u-1', email: 'asha@example.test', user_metadata: {} },
};

function startServer() {
  const captured = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const tag = captured.currentCase;
      captured.push({ tag, method: req.method, url: req.url, headers: req.headers, body });
      const json = (status, value) => {
        res.writeHead(status, { 'content-type': 'application/json' });
        res.end(value === undefined ? '' : JSON.stringify(value));
      };
      if (req.url.startsWith('/auth/v1/token') || req.url.startsWith('/auth/v1/verify')) return json(200, session);
      if (req.url === '/auth/v1/user' && req.method === 'GET') return json(200, session.user);
      if (req.url.startsWith('/auth/v1/')) return json(200, {});
      if (req.headers.accept === 'application/vnd.pgrst.object+json') return json(200, { id: 'x' });
      if (req.method === 'GET') return json(200, []);
      if (req.method === 'POST' && req.url.startsWith('/rest/v1/rpc/')) return json(200, {});
      return json(req.headers.prefer?.includes('return=representation') ? 201 : 204,
        req.headers.prefer?.includes('return=representation') ? [] : undefined);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, captured })));
}

async function issueOfficial(url, c) {
  const client = createClient(url, KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    // No channel is opened here; Node 20 only needs some WebSocket class to be named.
    realtime: { transport: class UnusedWebSocket {} },
  });
  if (c.auth) {
    const [method, ...args] = c.auth;
    return client.auth[method](...args);
  }
  if (c.rpc) return client.rpc(...c.rpc);
  let q = client.from(c.table);
  for (const [method, ...args] of c.steps) q = q[method](...args);
  return q;
}

function shapeOf(request) {
  const [path, query = ''] = request.url.split('?');
  const headers = {};
  for (const name of COMPARED_HEADERS) {
    if (request.headers[name] !== undefined) headers[name] = request.headers[name];
  }
  return { method: request.method, path, query, headers, body: request.body ? JSON.parse(request.body) : null };
}

test('our requests match the official client for every case', { timeout: 60000 }, async () => {
  assert.ok(driver, 'PARITY_DRIVER names the C++ driver program');
  const { server, captured } = await startServer();
  const url = `http://127.0.0.1:${server.address().port}`;
  try {
    for (const c of fixture.cases) {
      captured.currentCase = `official:${c.name}`;
      await issueOfficial(url, c);
    }
    captured.currentCase = 'ours';
    await new Promise((resolve, reject) => {
      execFile(driver, [url, KEY, new URL('./queries.json', import.meta.url).pathname], (error, stdout, stderr) => {
        if (error) reject(new Error(`${error.message}\n${stderr}`)); else resolve(stdout);
      });
    });
    const ours = captured.filter((r) => r.tag === 'ours');
    for (const c of fixture.cases) {
      const official = captured.filter((r) => r.tag === `official:${c.name}`);
      assert.equal(official.length, 1, `${c.name}: the official client sent one request`);
      const mine = ours.filter((r) => decodeURIComponent(r.headers['x-parity-case'].replace(/\+/g, ' ')) === c.name);
      assert.equal(mine.length, 1, `${c.name}: our client sent one request`);
      assert.deepEqual(shapeOf(mine[0]), shapeOf(official[0]), c.name);
    }
  } finally {
    server.close();
  }
});
