// Realtime postgres_changes: filtered INSERT, UPDATE and DELETE reach the
// subscribers allowed to see them, and nobody else.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { client, demoAgent, env, freshStudent, seed } from './lib/stack.js';

const clients = [];
after(async () => { await Promise.all(clients.map((c) => c.removeAllChannels())); });

// Subscribes one channel and collects what it receives.
async function listen(db, name, bindings) {
  clients.push(db);
  const events = [];
  let channel = db.channel(name);
  for (const binding of bindings) {
    channel = channel.on('postgres_changes', { schema: 'public', ...binding }, (payload) => events.push(payload));
  }
  await new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
  });
  return events;
}

async function until(predicate, what, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (predicate()) return;
    await sleep(25);
  }
  assert.fail(`timed out waiting for ${what}`);
}

let owner, agent, intruder, service;
before(async () => {
  owner = await freshStudent('Live Owner');
  intruder = await freshStudent('Live Intruder');
  agent = await demoAgent();
  service = client(env.SUPABASE_SERVICE_ROLE_KEY);
});

describe('realtime', () => {
  it('delivers a ticket\'s messages and status to its owner and to nobody else', async () => {
    const chat = (await owner.client.from('chats').insert({ user_id: owner.user.id }).select().single()).data;
    const inserts = await listen(owner.client, `chat_messages:${chat.id}`,
      [{ event: 'INSERT', table: 'messages', filter: `chat_id=eq.${chat.id}` }]);
    const status = await listen(owner.client, `chat_status:${chat.id}`,
      [{ event: 'UPDATE', table: 'chats', filter: `id=eq.${chat.id}` }]);
    const spy = await listen(intruder.client, 'spy', [
      { event: '*', table: 'messages' }, { event: '*', table: 'chats' }]);
    const otherChat = await listen(owner.client, 'other-chat',
      [{ event: 'INSERT', table: 'messages', filter: `chat_id=eq.${seed.othersChat}` }]);

    await agent.client.from('messages').insert({ chat_id: chat.id, sender_id: agent.user.id, message: 'Hello from support' });
    await until(() => inserts.length === 1, 'the agent\'s message');
    assert.equal(inserts[0].eventType, 'INSERT');
    assert.equal(inserts[0].new.message, 'Hello from support');
    assert.equal(inserts[0].new.chat_id, chat.id);

    await agent.client.from('chats').update({ status: 'closed' }).eq('id', chat.id);
    await until(() => status.length === 1, 'the status change');
    assert.equal(status[0].new.status, 'closed');

    await agent.client.from('messages').insert({ chat_id: seed.othersChat, sender_id: agent.user.id, message: 'elsewhere' });
    await sleep(1000);
    // A deletion reaches only those who could read the row, and carries
    // nothing beyond the row's id.
    assert.deepEqual(spy.filter((e) => e.eventType !== 'DELETE'), [], 'another student hears nothing of the ticket');
    assert.ok(spy.every((e) => Object.keys(e.old).join() === 'id'));
    assert.deepEqual(otherChat, [], 'nobody hears a ticket they cannot see, whatever the filter');
    assert.equal(inserts.length, 1);
  });

  it('delivers updates and deletes of a ticket\'s messages, the delete with its id', async () => {
    const chat = (await owner.client.from('chats').insert({ user_id: owner.user.id }).select().single()).data;
    const events = await listen(owner.client, `chat:${chat.id}`, [{ event: '*', table: 'messages' }]);
    const sent = (await owner.client.from('messages')
      .insert({ chat_id: chat.id, sender_id: owner.user.id, message: 'first' }).select().single()).data;
    await until(() => events.length === 1, 'the insert');
    await service.from('messages').update({ message: 'first, edited' }).eq('id', sent.id);
    await until(() => events.length === 2, 'the update');
    assert.equal(events[1].eventType, 'UPDATE');
    assert.equal(events[1].new.message, 'first, edited');
    await service.from('messages').delete().eq('id', sent.id);
    await until(() => events.length === 3, 'the delete');
    assert.equal(events[2].eventType, 'DELETE');
    assert.equal(events[2].old.id, sent.id);
  });

  it('delivers a row far larger than one database notification', async () => {
    const chat = (await owner.client.from('chats').insert({ user_id: owner.user.id }).select().single()).data;
    const events = await listen(owner.client, `chat_messages:${chat.id}:large`,
      [{ event: 'INSERT', table: 'messages', filter: `chat_id=eq.${chat.id}` }]);
    const text = 'long message '.repeat(2000);
    const sent = await owner.client.from('messages').insert({ chat_id: chat.id, sender_id: owner.user.id, message: text });
    assert.equal(sent.error, null);
    await until(() => events.length === 1, 'the large message');
    assert.equal(events[0].new.message, text);
  });

  it('delivers notifications by the audience rule and the student\'s own read marks', async () => {
    const feed = await listen(owner.client, `unread_count_${owner.user.id}_abc123`, [
      { event: '*', table: 'notifications' },
      { event: '*', table: 'notification_reads', filter: `user_id=eq.${owner.user.id}` }]);
    const peer = await listen(intruder.client, 'public:notifications:modal', [{ event: 'INSERT', table: 'notifications' }]);
    // Other tests share the stack: look only at rows made here.
    const heard = (events, predicate) => events.filter((e) => predicate(e.new ?? {}));

    const general = (await service.from('notifications')
      .insert({ title: 'Live test', message: 'for all', type: 'general' }).select().single()).data;
    await until(() => heard(feed, (n) => n.id === general.id).length === 1
      && heard(peer, (n) => n.id === general.id).length === 1, 'the general notification for both');

    const personal = (await service.from('notifications')
      .insert({ title: 'Only you', type: 'user', user_id: owner.user.id }).select().single()).data;
    await until(() => heard(feed, (n) => n.id === personal.id).length === 1, 'the personal notification');
    await intruder.client.from('notification_reads').insert({ user_id: intruder.user.id, notification_id: general.id });
    await owner.client.from('notification_reads').insert({ user_id: owner.user.id, notification_id: general.id });
    const marks = () => feed.filter((e) => e.table === 'notification_reads');
    await until(() => marks().length === 1, 'the read mark');
    assert.equal(marks()[0].new.user_id, owner.user.id);
    await sleep(500);
    assert.equal(heard(peer, (n) => n.id === personal.id).length, 0, 'a personal notification of another student is not delivered');
    assert.equal(marks().length, 1, 'another student\'s read mark is not delivered');
    await service.from('notifications').delete().in('id', [general.id, personal.id]);
  });

  it('delivers changes of live classes through an is_live filter', async () => {
    const live = await listen(owner.client, 'public:chapters', [{ event: '*', table: 'chapters', filter: 'is_live=eq.true' }]);
    const before = (await service.from('chapters').select('live_starts_at').eq('id', 'ch-mech-live').single()).data;
    const moved = new Date(Date.parse(before.live_starts_at) + 3600000).toISOString();
    await service.from('chapters').update({ live_starts_at: moved }).eq('id', 'ch-mech-live');
    await service.from('chapters').update({ title: 'Hydrocarbons' }).eq('id', 'ch-chem-1');
    const mine = () => live.filter((e) => e.new?.id === 'ch-mech-live');
    await until(() => mine().length === 1, 'the live class change');
    await service.from('chapters').update({ live_starts_at: before.live_starts_at }).eq('id', 'ch-mech-live');
    await until(() => mine().length === 2, 'the change back');
    assert.ok(live.every((e) => e.new?.is_live === true), 'only live classes pass the filter');
  });
});
