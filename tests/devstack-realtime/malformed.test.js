// Frames of the wrong shape: each is refused (an error reply, or dropped),
// the socket that sent it may close, and the server goes on serving REST,
// Auth and other sockets. A non-boolean presence.enabled used to end the
// whole server.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { env, rest, student } from './devstack.js';
import { PhoenixSocket } from './phoenix.js';

const sockets = [];
after(() => sockets.forEach((s) => s.close()));
async function open() {
  const socket = await PhoenixSocket.open();
  sockets.push(socket);
  return socket;
}

const join = (config, extra = {}) => ['1', '1', 'realtime:bad', 'phx_join', { config, ...extra }];
const deep = (n) => '['.repeat(n) + ']'.repeat(n);

// Raw frame texts: each must get an error reply or nothing.
const frames = [
  ['presence.enabled not a boolean', join({ presence: { key: '', enabled: 'yes' } })],
  ['presence not an object', join({ presence: true })],
  ['presence.key not text', join({ presence: { key: 5, enabled: true } })],
  ['broadcast.self not a boolean', join({ broadcast: { ack: false, self: 'no' } })],
  ['config not an object', join('everything')],
  ['postgres_changes not a list', join({ postgres_changes: { event: '*' } })],
  ['a binding not an object', join({ postgres_changes: [42] })],
  ['a binding with a numeric table', join({ postgres_changes: [{ event: '*', schema: 'public', table: 7 }] })],
  ['private not a boolean', join({ private: 'yes' })],
  ['access_token not text', join({}, { access_token: { forged: true } })],
  ['payload a list', ['1', '1', 'realtime:bad', 'phx_join', []]],
  ['topic a number', ['1', '1', 42, 'phx_join', {}]],
  ['refs of the wrong type', [{}, [], 'realtime:bad', 'phx_join', {}]],
  ['access_token push with a number', ['1', '2', 'realtime:bad', 'access_token', { access_token: 1 }]],
].map(([name, frame]) => [name, JSON.stringify(frame)]);
frames.push(['not JSON', '{"topic":'], ['nested far too deep', `["1","1","realtime:x","phx_join",{"config":{"postgres_changes":[{"event":"*","x":${deep(100000)}}]}}]`]);

async function serverAlive() {
  const answer = await fetch(`${env.SUPABASE_URL}/rest/v1/courses?select=id&limit=1`, { headers: { apikey: env.SUPABASE_ANON_KEY } });
  assert.equal(answer.status, 200);
}

describe('malformed realtime frames', () => {
  it('refuses each one without ending the server', async () => {
    for (const [name, text] of frames) {
      const socket = await open();
      socket.ws.send(text);
      const ref = socket.push('phoenix', 'heartbeat', {});
      // Either the socket still answers (the frame was refused or dropped)
      // or it was closed; never a server that stops answering.
      const answered = await socket.next((f) => f.topic === 'phoenix' && f.ref === ref, name, 3000).then(() => true, () => false);
      const replies = socket.frames.filter((f) => f.topic === 'realtime:bad' && f.event === 'phx_reply');
      for (const reply of replies) assert.equal(reply.payload.status, 'error', `${name}: ${JSON.stringify(reply.payload)}`);
      assert.ok(answered || socket.ws.readyState !== 1, `${name}: neither answered nor closed`);
      await serverAlive();
    }
  });

  it('answers the malformed join with an error reply and keeps the socket for good frames', async () => {
    const socket = await open();
    socket.ws.send(frames[0][1]);
    const refusal = await socket.next((f) => f.topic === 'realtime:bad' && f.event === 'phx_reply');
    assert.equal(refusal.payload.status, 'error');
    const owner = await student();
    const { reply } = await socket.join('good', [{ event: '*', schema: 'public', table: 'chats' }], owner.token);
    assert.equal(reply.payload.status, 'ok');
    const chat = await (await rest('chats', { method: 'POST', body: JSON.stringify({ user_id: owner.id }) })).json();
    const change = await socket.next((f) => f.event === 'postgres_changes');
    assert.equal(change.payload.data.record.id, chat[0].id);
  });
});
