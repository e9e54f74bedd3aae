// The Realtime hub frame by frame: handshake, both serializers, replies and
// refs, token refusals and expiry, leave, and the shape of delivered changes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import WebSocket from 'ws';
import { insert, mintToken, rest, student } from './devstack.js';
import { PhoenixSocket, socketUrl } from './phoenix.js';

const sockets = [];
async function open(options) {
  const socket = await PhoenixSocket.open(options);
  sockets.push(socket);
  return socket;
}
after(() => sockets.forEach((s) => s.close()));

let owner, intruder, chat;
before(async () => {
  owner = await student();
  intruder = await student();
  chat = await insert('chats', { user_id: owner.id });
});

describe('realtime hub', () => {
  it('refuses a socket without a project key', async () => {
    for (const apikey of [null, 'not-a-key']) {
      const status = await new Promise((resolve) => {
        const ws = new WebSocket(socketUrl({ apikey }));
        ws.on('unexpected-response', (_, response) => resolve(response.statusCode));
        ws.on('open', () => { ws.close(); resolve(101); });
      });
      assert.ok(status === 401 || status === 403, `status ${status}`);
    }
  });

  it('answers a join with the bindings in order, then reports the subscription (vsn 2.0.0)', async () => {
    const socket = await open();
    const bindings = [
      { event: 'INSERT', schema: 'public', table: 'messages', filter: `chat_id=eq.${chat.id}` },
      { event: '*', schema: 'public', table: 'chats' },
    ];
    const { topic, joinRef, reply } = await socket.join('room-1', bindings, owner.token);
    assert.equal(reply.join_ref, joinRef);
    assert.equal(reply.payload.status, 'ok');
    const echoed = reply.payload.response.postgres_changes;
    assert.equal(echoed.length, 2);
    echoed.forEach((entry, i) => {
      assert.ok(Number.isInteger(entry.id));
      const { id, ...rest } = entry;
      assert.deepEqual(rest, bindings[i]);
    });
    const system = await socket.next((f) => f.topic === topic && f.event === 'system');
    assert.deepEqual(system.payload, { channel: 'room-1', extension: 'postgres_changes', message: 'Subscribed to PostgreSQL', status: 'ok' });
    assert.equal(system.join_ref, null);

    const ref = socket.push('phoenix', 'heartbeat', {});
    const beat = await socket.next((f) => f.topic === 'phoenix' && f.ref === ref);
    assert.deepEqual(beat.raw, [null, ref, 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);
  });

  it('speaks the 1.0.0 object frames', async () => {
    const socket = await open({ vsn: '1.0.0' });
    const { reply } = await socket.join('room-v1', [{ event: '*', schema: 'public', table: 'chats', filter: `id=eq.${chat.id}` }], owner.token);
    assert.equal(reply.payload.status, 'ok');
    assert.equal('join_ref' in reply.raw, false);
    await rest(`chats?id=eq.${chat.id}`, { method: 'PATCH', body: JSON.stringify({ status: 'closed' }) });
    const change = await socket.next((f) => f.event === 'postgres_changes');
    assert.equal(change.ref, null);
    assert.equal(change.payload.data.type, 'UPDATE');
    assert.equal(change.payload.data.record.status, 'closed');
    await rest(`chats?id=eq.${chat.id}`, { method: 'PATCH', body: JSON.stringify({ status: 'open' }) });
  });

  it('delivers a change only to subscribers whose row security lets them see it, in the documented shape', async () => {
    const mine = await open();
    const spy = await open();
    const bindings = [{ event: '*', schema: 'public', table: 'messages' }];
    const { topic, reply } = await mine.join('mine', bindings, owner.token);
    const spied = await spy.join('spy', bindings, intruder.token);
    // Signed out: the channel listens as the key's anon role, whose check of
    // the row fails outright; the owner's check of the same change must not.
    const signedOut = await open();
    const anonymous = await signedOut.join('anonymous', bindings);
    const id = reply.payload.response.postgres_changes[0].id;

    const message = await insert('messages', { chat_id: chat.id, sender_id: owner.id, message: 'only for the owner' });
    const change = await mine.next((f) => f.topic === topic && f.event === 'postgres_changes');
    assert.deepEqual(change.payload.ids, [id]);
    const { data } = change.payload;
    assert.equal(data.type, 'INSERT');
    assert.equal(data.schema, 'public');
    assert.equal(data.table, 'messages');
    assert.match(data.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.equal(data.errors, null);
    assert.deepEqual(data.record, message);
    assert.equal('old_record' in data, false);
    assert.deepEqual(data.columns.find((c) => c.name === 'id'), { name: 'id', type: 'text' });
    assert.deepEqual(data.columns.find((c) => c.name === 'created_at'), { name: 'created_at', type: 'timestamptz' });

    // The intruder's own chat's message arrives; the owner's never did.
    const own = await insert('chats', { user_id: intruder.id });
    await insert('messages', { chat_id: own.id, sender_id: intruder.id, message: 'the intruder\'s own' });
    const seen = await spy.next((f) => f.event === 'postgres_changes');
    assert.equal(seen.payload.data.record.message, 'the intruder\'s own');
    assert.equal(spy.changes(spied.topic).length, 1);
    assert.equal(signedOut.changes(anonymous.topic).length, 0);
  });

  it('sends UPDATE and DELETE with the old row\'s key only; non-key filters miss deletes', async () => {
    const socket = await open();
    const message = await insert('messages', { chat_id: chat.id, sender_id: owner.id, message: 'to be edited' });
    const all = await socket.join('edits', [{ event: '*', schema: 'public', table: 'messages', filter: `id=eq.${message.id}` }], owner.token);
    const byChat = await socket.join('by-chat', [{ event: 'DELETE', schema: 'public', table: 'messages', filter: `chat_id=eq.${chat.id}` }], owner.token);

    await rest(`messages?id=eq.${message.id}`, { method: 'PATCH', body: JSON.stringify({ message: 'edited' }) });
    const update = await socket.next((f) => f.topic === all.topic && f.payload?.data?.type === 'UPDATE');
    assert.equal(update.payload.data.record.message, 'edited');
    assert.deepEqual(update.payload.data.old_record, { id: message.id });

    await rest(`messages?id=eq.${message.id}`, { method: 'DELETE' });
    const deletion = await socket.next((f) => f.topic === all.topic && f.payload?.data?.type === 'DELETE');
    assert.deepEqual(deletion.payload.data.old_record, { id: message.id });
    assert.equal('record' in deletion.payload.data, false);
    await sleep(200);
    assert.equal(socket.changes(byChat.topic).length, 0);
  });

  it('tells of a deletion only those who could read the row', async () => {
    const mine = await open();
    const spy = await open();
    const bindings = [{ event: 'DELETE', schema: 'public', table: 'messages' }];
    const { topic } = await mine.join('deletes-mine', bindings, owner.token);
    const spied = await spy.join('deletes-spy', bindings, intruder.token);
    const message = await insert('messages', { chat_id: chat.id, sender_id: owner.id, message: 'short-lived' });
    await rest(`messages?id=eq.${message.id}`, { method: 'DELETE' });
    const deletion = await mine.next((f) => f.topic === topic && f.event === 'postgres_changes');
    assert.deepEqual(deletion.payload.data.old_record, { id: message.id });
    await sleep(300);
    assert.equal(spy.changes(spied.topic).length, 0, 'another student hears nothing of the deletion');
  });

  it('sends each subscriber a chapter as their own read shows it: paid addresses only with access', async () => {
    const demoStudent = 'a1111111-1111-4111-8111-111111111111';
    const bindings = [{ event: 'UPDATE', schema: 'public', table: 'chapters', filter: 'id=eq.ch-mech-3' }];
    const paying = await open();
    const browsing = await open();
    const held = await paying.join('chapter-held', bindings, mintToken({ sub: demoStudent }));
    const seen = await browsing.join('chapter-seen', bindings, intruder.token);
    // Rewriting the title it already has changes nothing anyone else reads.
    await rest('chapters?id=eq.ch-mech-3', { method: 'PATCH', body: JSON.stringify({ title: 'Work, Energy and Power' }) });
    const full = await paying.next((f) => f.topic === held.topic && f.event === 'postgres_changes');
    const bare = await browsing.next((f) => f.topic === seen.topic && f.event === 'postgres_changes');
    assert.match(full.payload.data.record.video_url, /\/media\/[^?]+\?expires=\d+&signature=[0-9a-f]{64}$/);
    assert.equal(bare.payload.data.record.video_url, null);
    assert.equal(bare.payload.data.record.title, 'Work, Energy and Power');
  });

  it('delivers rows far larger than a notification can carry', async () => {
    const socket = await open();
    const { topic } = await socket.join('large', [{ event: 'INSERT', schema: 'public', table: 'messages', filter: `chat_id=eq.${chat.id}` }], owner.token);
    const text = 'x'.repeat(300_000);
    await insert('messages', { chat_id: chat.id, sender_id: owner.id, message: text });
    const change = await socket.next((f) => f.topic === topic && f.event === 'postgres_changes');
    assert.equal(change.payload.data.record.message, text);
  });

  it('refuses a join with a bad or expired token, and a bad filter, then closes the channel', async () => {
    const socket = await open();
    const expired = mintToken({ sub: owner.id, exp: Math.floor(Date.now() / 1000) - 100 });
    const cases = [
      [expired, [], /^Token has expired \d+ seconds ago$/],
      ['not-a-token', [], /^Invalid JWT Token$/],
      [owner.token, [{ event: '*', schema: 'public', table: 'messages', filter: 'chat_id=like.x' }], /filter/],
    ];
    for (const [i, [token, bindings, reason]] of cases.entries()) {
      const { topic, joinRef, reply } = await socket.join(`refused-${i}`, bindings, token);
      assert.equal(reply.payload.status, 'error');
      assert.match(reply.payload.response.reason, reason);
      const close = await socket.next((f) => f.topic === topic && f.event === 'phx_close');
      assert.equal(close.join_ref, joinRef);
    }
  });

  it('closes a channel whose token runs out or is replaced by a bad one', async () => {
    const socket = await open();
    const bindings = [{ event: '*', schema: 'public', table: 'chats' }];
    const shortLived = await socket.join('short', bindings, mintToken({ sub: owner.id, exp: Math.floor(Date.now() / 1000) + 2 }));
    const replaced = await socket.join('replaced', bindings, owner.token);

    socket.push(replaced.topic, 'access_token', { access_token: mintToken({ sub: owner.id }) }, replaced.joinRef);
    socket.push(replaced.topic, 'access_token', { access_token: 'garbage' }, replaced.joinRef);
    const refusal = await socket.next((f) => f.topic === replaced.topic && f.event === 'system' && f.payload.status === 'error');
    assert.deepEqual(refusal.payload, { channel: 'replaced', extension: 'system', message: 'Invalid JWT Token', status: 'error' });
    await socket.next((f) => f.topic === replaced.topic && f.event === 'phx_close');

    const expiry = await socket.next((f) => f.topic === shortLived.topic && f.event === 'system' && f.payload.status === 'error', 'expiry', 6000);
    assert.match(expiry.payload.message, /^Token has expired \d+ seconds ago$/);
    await socket.next((f) => f.topic === shortLived.topic && f.event === 'phx_close');
  });

  it('stops delivering after phx_leave', async () => {
    const socket = await open();
    const { topic, joinRef } = await socket.join('leaving', [{ event: 'INSERT', schema: 'public', table: 'messages', filter: `chat_id=eq.${chat.id}` }], owner.token);
    const ref = socket.push(topic, 'phx_leave', {}, joinRef);
    const reply = await socket.next((f) => f.topic === topic && f.ref === ref);
    assert.deepEqual(reply.payload, { status: 'ok', response: {} });
    await socket.next((f) => f.topic === topic && f.event === 'phx_close');
    await insert('messages', { chat_id: chat.id, sender_id: owner.id, message: 'after leaving' });
    await sleep(300);
    assert.equal(socket.changes(topic).length, 0);
    const stray = socket.push(topic, 'access_token', { access_token: owner.token }, joinRef);
    const unmatched = await socket.next((f) => f.ref === stray);
    assert.deepEqual(unmatched.payload, { status: 'error', response: { reason: 'unmatched topic' } });
  });
});
