// Every write the client sends, as new students so the seed stays as it is.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { demoAgent, freshStudent, isoNow } from './lib/stack.js';

describe('writes of a student', () => {
  it('enrols for free, upserts progress, reviews, and marks notifications read', async () => {
    const { client: db, user } = await freshStudent('Writer');
    const enrol = await db.from('purchases').insert({
      user_id: user.id, course_id: 'course-maths-algebra', amount: 0, status: 'success',
      payment_method: 'free', coupon_code: null,
    });
    assert.equal(enrol.error, null);

    const row = (completed) => ({
      user_id: user.id, course_id: 'course-maths-algebra', chapter_id: 'ch-alg-1',
      is_completed: completed, updated_at: isoNow(),
    });
    for (const completed of [false, true]) {
      const { error } = await db.from('chapter_progress').upsert(row(completed), { onConflict: 'user_id,chapter_id' });
      assert.equal(error, null);
    }
    const progress = await db.from('chapter_progress').select('*').eq('user_id', user.id);
    assert.equal(progress.data.length, 1);
    assert.equal(progress.data[0].is_completed, true);
    assert.equal(progress.data[0].watch_time_seconds, 0);

    const review = await db.from('course_reviews').insert({
      course_id: 'course-maths-algebra', user_id: user.id, rating: 4, comment: 'Nice',
    });
    assert.equal(review.error, null);
    const second = await db.from('course_reviews').insert({
      course_id: 'course-maths-algebra', user_id: user.id, rating: 5, comment: 'Again',
    });
    assert.ok(second.error, 'a second review is refused');

    const one = await db.from('notification_reads').insert({ user_id: user.id, notification_id: 'nt-general' });
    assert.equal(one.error, null);
    const all = await db.from('notification_reads').insert([
      { user_id: user.id, notification_id: 'nt-offer' }, { user_id: user.id, notification_id: 'nt-system' }]);
    assert.equal(all.error, null);
    const reads = await db.from('notification_reads').select('notification_id').eq('user_id', user.id);
    assert.equal(reads.data.length, 3);
  });

  it('enrols for free in a priced course with a 100% coupon, and not without one', async () => {
    const { client: db, user } = await freshStudent('Scholar');
    const row = (coupon) => ({
      user_id: user.id, course_id: 'course-maths-calculus', amount: 0, status: 'success',
      payment_method: 'free', coupon_code: coupon,
    });
    const refused = await db.from('purchases').insert(row(null));
    assert.ok(refused.error);
    const accepted = await db.from('purchases').insert(row('CALCFREE'));
    assert.equal(accepted.error, null);
    const mine = await db.from('purchases').select('expiry_date').eq('user_id', user.id).single();
    assert.ok(Date.parse(mine.data.expiry_date) > Date.now() + 364 * 86400000, 'a 365-day course ends in a year');
  });

  it('keeps the streak and edits the profile', async () => {
    const { client: db, user } = await freshStudent('Streaker');
    const before = await db.from('users').select('streak_count, streak_last_date').eq('id', user.id).maybeSingle();
    assert.deepEqual(before.data, { streak_count: null, streak_last_date: null });
    const today = isoNow().slice(0, 10);
    const streak = await db.from('users').update({ streak_count: 1, streak_last_date: today }).eq('id', user.id);
    assert.equal(streak.error, null);
    const edit = await db.from('users').update({ name: 'Streaker Two', phone: '9000000001', bio: 'Hi', profile_image: null })
      .eq('id', user.id);
    assert.equal(edit.error, null);
    const after = await db.from('users').select('name, streak_count, streak_last_date, role').eq('id', user.id).single();
    assert.deepEqual(after.data, { name: 'Streaker Two', streak_count: 1, streak_last_date: today, role: 'student' });
  });
});

describe('support tickets', () => {
  it('opens a ticket open by default, talks, closes it; the agent replies, notifies and reopens', async () => {
    const { client: db, user } = await freshStudent('Asker');
    const chat = await db.from('chats').insert({ user_id: user.id }).select().single();
    assert.equal(chat.error, null);
    assert.equal(chat.data.status, 'open');
    const message = await db.from('messages')
      .insert({ chat_id: chat.data.id, sender_id: user.id, message: 'Help please', reply_to_id: null })
      .select().single();
    assert.equal(message.error, null);
    assert.ok(message.data.id && message.data.created_at);

    const { client: agent, user: agentUser } = await demoAgent();
    const list = await agent.from('chats').select('*, users(id, name, profile_image, email)')
      .order('created_at', { ascending: false });
    const mine = list.data.find((c) => c.id === chat.data.id);
    assert.equal(mine.users.email, (await db.auth.getUser()).data.user.email);
    const reply = await agent.from('messages')
      .insert({ chat_id: chat.data.id, sender_id: agentUser.id, message: 'Sure', reply_to_id: message.data.id })
      .select().single();
    assert.equal(reply.error, null);
    const notice = await agent.from('notifications').insert({
      title: 'Support Reply', message: 'Sure', type: 'chat_reply', user_id: user.id, chat_id: chat.data.id,
    });
    assert.equal(notice.error, null);
    const seen = await db.from('notifications').select('*').eq('chat_id', chat.data.id);
    assert.equal(seen.data.length, 1);

    const close = await db.from('chats').update({ status: 'closed' }).eq('id', chat.data.id);
    assert.equal(close.error, null);
    const reopenByStudent = await db.from('chats').update({ status: 'open' }).eq('id', chat.data.id);
    assert.ok(reopenByStudent.error, 'a student cannot reopen');
    const reopen = await agent.from('chats').update({ status: 'open' }).eq('id', chat.data.id);
    assert.equal(reopen.error, null);
    const status = await db.from('chats').select('status').eq('id', chat.data.id).single();
    assert.equal(status.data.status, 'open');
  });
});
