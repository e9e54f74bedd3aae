// What a student may write through REST: their own profile's fields and no
// others, and messages only into open tickets.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rest, signUp } from './stack.mjs';

const json = (method, body, token, prefer = 'return=representation') => ({
  method, body, token, headers: { Prefer: prefer },
});

describe('a student\'s profile', () => {
  it('takes the sign-up upsert and the profile screens\' edits', async () => {
    const me = await signUp('profile');
    const id = me.session.user.id;
    const token = me.session.access_token;
    // The sign-up upsert sends the address as typed; the account's stays.
    const upsert = await rest('users', json('POST', { id, name: 'Asha', email: me.email.toUpperCase(), phone: '9876543210', role: 'student', profile_image: null },
      token, 'resolution=merge-duplicates,return=representation'));
    assert.equal(upsert.status, 201, upsert.body);
    assert.equal(upsert.json[0].email, me.email);
    const edit = await rest(`users?id=eq.${id}`, json('PATCH', { name: 'Asha R', phone: '9000000000', bio: 'Hello', profile_image: 'http://127.0.0.1/me.png' }, token));
    assert.equal(edit.status, 200, edit.body);
    assert.deepEqual([edit.json[0].name, edit.json[0].bio], ['Asha R', 'Hello']);
    const streak = await rest(`users?id=eq.${id}`, json('PATCH', { streak_count: 2, streak_last_date: '2026-01-02' }, token));
    assert.equal(streak.status, 200, streak.body);
  });

  it('refuses the address, class and creation date, and keeps the account\'s e-mail', async () => {
    const me = await signUp('poser');
    const id = me.session.user.id;
    const token = me.session.access_token;
    for (const change of [{ address: 'Support desk' }, { class_name: 'Staff' }, { created_at: '2020-01-01T00:00:00Z' }, { role: 'admin' }]) {
      const refused = await rest(`users?id=eq.${id}`, json('PATCH', change, token));
      assert.equal(refused.status, 403, JSON.stringify(change));
    }
    const renamed = await rest(`users?id=eq.${id}`, json('PATCH', { email: 'support@kestrova.test' }, token));
    assert.equal(renamed.status, 200);
    assert.equal(renamed.json[0].email, me.email);
  });
});

describe('tickets', () => {
  it('take messages while open and refuse them once closed', async () => {
    const me = await signUp('ticket');
    const id = me.session.user.id;
    const token = me.session.access_token;
    const [chat] = (await rest('chats', json('POST', { user_id: id, status: 'open' }, token))).json;
    const first = await rest('messages', json('POST', { chat_id: chat.id, sender_id: id, message: 'Hello' }, token));
    assert.equal(first.status, 201, first.body);
    assert.equal((await rest(`chats?id=eq.${chat.id}`, json('PATCH', { status: 'closed' }, token))).status, 200);
    const late = await rest('messages', json('POST', { chat_id: chat.id, sender_id: id, message: 'One more thing' }, token));
    assert.equal(late.status, 403, late.body);
  });
});
