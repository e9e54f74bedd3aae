// POST /api/upload against the started devstack: only a signed-in student's
// real pictures up to 5 MB are stored, and the answer's address serves them.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { env, student } from '../devstack-realtime/devstack.js';

const endpoint = `${env.API_BASE_URL.replace(/\/+$/, '')}/upload`;
const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('rest of a picture')]);

function form(bytes, type = 'image/png', name = 'me.png') {
  const data = new FormData();
  data.append('file', new Blob([bytes], { type }), name);
  data.append('folder', 'lms_avatars');
  return data;
}

async function upload(body, token) {
  const headers = { Accept: 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(endpoint, { method: 'POST', headers, body });
  return { status: response.status, body: await response.json(), headers: response.headers };
}

let token;
before(async () => { token = (await student()).token; });

describe('picture upload', () => {
  it('stores a picture and answers the address that serves it', async () => {
    const { status, body, headers } = await upload(form(png), token);
    assert.equal(status, 200);
    assert.equal(headers.get('access-control-allow-origin'), '*');
    assert.match(body.url, new RegExp(`^${env.SUPABASE_URL}/uploads/[A-Za-z0-9]{24}\\.png$`));
    const served = await fetch(body.url);
    assert.equal(served.status, 200);
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), png);
  });

  it('names the file by its bytes, not by what the sender claims', async () => {
    const gif = Buffer.from('GIF89a-pixels');
    const { status, body } = await upload(form(gif, 'image/png', 'evil.php'), token);
    assert.equal(status, 200);
    assert.match(body.url, /\.gif$/);
  });

  it('refuses callers without a student token', async () => {
    for (const bearer of [undefined, env.SUPABASE_ANON_KEY, 'garbage']) {
      const { status, body } = await upload(form(png), bearer);
      assert.equal(status, 401);
      assert.equal(typeof body.error, 'string');
    }
  });

  it('refuses what is not a picture, a picture over 5 MB and a body that is not a form', async () => {
    const cases = [
      [form(Buffer.from('<svg onload="alert(1)"/>'), 'image/svg+xml', 'a.svg'), 415],
      [form(Buffer.from('#!/bin/sh\necho hi'), 'image/png', 'a.png'), 415],
      [form(Buffer.concat([png, Buffer.alloc(5 * 1024 * 1024)])), 413],
      [JSON.stringify({ file: 'x' }), 400],
    ];
    for (const [body, expected] of cases) {
      const { status, body: answer } = await upload(body, token);
      assert.equal(status, expected);
      assert.equal(typeof answer.error, 'string');
    }
  });

  it('answers the CORS preflight of a page on another origin', async () => {
    const response = await fetch(endpoint, {
      method: 'OPTIONS',
      headers: { Origin: 'app://localhost', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization' },
    });
    assert.equal(response.status, 204);
    assert.equal(response.headers.get('access-control-allow-origin'), '*');
    assert.match(response.headers.get('access-control-allow-headers'), /authorization/i);
  });
});
