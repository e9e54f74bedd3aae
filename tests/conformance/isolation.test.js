// A second student can read none of the first one's data and can forge
// neither a paid purchase, nor a role, nor someone else's analytics.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { client, demoStudent, freshStudent, seed } from './lib/stack.js';

let intruder;
before(async () => { intruder = await freshStudent('Intruder'); });

describe('isolation between students', () => {
  it('reads none of the demo student\'s rows', async () => {
    const db = intruder.client;
    const queries = {
      purchases: db.from('purchases').select('*').eq('user_id', seed.student),
      chapter_progress: db.from('chapter_progress').select('*').eq('user_id', seed.student),
      certificates: db.from('certificates').select('*').eq('user_id', seed.student),
      chats: db.from('chats').select('*').eq('user_id', seed.student),
      messages: db.from('messages').select('*').eq('chat_id', seed.openChat),
      notification_reads: db.from('notification_reads').select('*').eq('user_id', seed.student),
      personal_notifications: db.from('notifications').select('*').eq('user_id', seed.student),
    };
    for (const [name, query] of Object.entries(queries)) {
      const { data, error } = await query;
      assert.equal(error, null, name);
      assert.deepEqual(data, [], name);
    }
  });

  it('cannot write into the demo student\'s ticket, progress or read marks', async () => {
    const db = intruder.client;
    const writes = {
      message: db.from('messages').insert({ chat_id: seed.openChat, sender_id: intruder.user.id, message: 'hi' }),
      spoofed: db.from('messages').insert({ chat_id: seed.openChat, sender_id: seed.student, message: 'hi' }),
      progress: db.from('chapter_progress').insert({
        user_id: seed.student, course_id: 'course-maths-algebra', chapter_id: 'ch-alg-1', is_completed: true }),
      read: db.from('notification_reads').insert({ user_id: seed.student, notification_id: 'nt-offer' }),
      notice: db.from('notifications').insert({ title: 'x', type: 'chat_reply', user_id: seed.student, chat_id: seed.openChat }),
    };
    for (const [name, write] of Object.entries(writes)) {
      const { error } = await write;
      assert.ok(error, `${name} must be refused`);
    }
    const closed = await db.from('chats').update({ status: 'closed' }).eq('id', seed.openChat).select();
    assert.deepEqual(closed.data ?? [], []);
  });

  it('cannot forge a paid purchase', async () => {
    const db = intruder.client;
    for (const forged of [
      { amount: 499, status: 'success', provider: 'razorpay', provider_payment_id: 'pay_forged' },
      { amount: 0, status: 'success', payment_method: 'free' },
      { amount: 0, status: 'success', payment_method: 'free', coupon_code: 'WELCOME10' },
    ]) {
      const { error } = await db.from('purchases').insert({ user_id: intruder.user.id, course_id: 'course-physics-mechanics', ...forged });
      assert.ok(error, JSON.stringify(forged));
    }
    const { error } = await db.from('purchases').insert({
      user_id: seed.student, course_id: 'course-maths-algebra', amount: 0, status: 'success', payment_method: 'free' });
    assert.ok(error, 'an enrolment for someone else');
    const mine = await db.from('purchases').select('*');
    assert.deepEqual(mine.data, []);
  });

  it('cannot give itself a role', async () => {
    const db = intruder.client;
    const update = await db.from('users').update({ role: 'admin' }).eq('id', intruder.user.id);
    assert.ok(update.error);
    const upsert = await db.from('users').upsert({ id: intruder.user.id, name: 'Intruder', role: 'admin' });
    assert.ok(upsert.error);
    const signUp = client();
    const { data } = await signUp.auth.signUp({
      email: `boss-${Date.now()}@kestrova.test`, password: 'Boss-password-1',
      options: { data: { name: 'Boss', role: 'admin' } } });
    const profile = await signUp.from('users').select('role').eq('id', data.user.id).single();
    assert.equal(profile.data.role, 'student');
    const me = await db.from('users').select('role').eq('id', intruder.user.id).single();
    assert.equal(me.data.role, 'student');
  });

  it('cannot read another student\'s analytics', async () => {
    const { data, error } = await intruder.client.rpc('get_student_analytics', { student_id: seed.student });
    assert.equal(data, null);
    assert.ok(error);
    const own = await intruder.client.rpc('get_student_analytics', { student_id: intruder.user.id });
    assert.deepEqual(own.data, { courses_enrolled: 0, total_watch_time: 0, watch_time_this_week: 0, course_progress: [] });
    const anon = await client().rpc('get_student_analytics', { student_id: seed.student });
    assert.ok(anon.error);
  });

  it('signed out, sees the catalogue and nothing of anyone', async () => {
    const anon = client();
    const courses = await anon.from('courses').select('id');
    assert.equal(courses.data.length, seed.publishedCourses);
    for (const table of ['purchases', 'chapter_progress', 'certificates', 'chats', 'messages', 'notifications', 'notification_reads']) {
      const { data } = await anon.from(table).select('*');
      assert.deepEqual(data ?? [], [], table);
    }
    const student = await demoStudent();
    const mine = await student.client.from('purchases').select('id');
    assert.ok(mine.data.length > 0, 'the owner still sees their rows');
  });
});
