// The Auth flows the client uses, including mails read from the outbox.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { client, env, freshStudent, outbox, uniqueEmail } from './lib/stack.js';

describe('auth', () => {
  it('refuses a wrong password with the service\'s own words', async () => {
    const { data, error } = await client().auth.signInWithPassword({
      email: env.DEMO_STUDENT_EMAIL, password: 'not-the-password' });
    assert.equal(data.session, null);
    assert.match(error.message.toLowerCase(), /invalid login credentials/);
    const unknown = await client().auth.signInWithPassword({ email: uniqueEmail('nobody'), password: 'whatever-1' });
    assert.equal(unknown.error.message, error.message);
  });

  it('signs up with metadata and leaves a student profile', async () => {
    const { client: db, user } = await freshStudent('Signup Person');
    assert.deepEqual(
      { name: user.user_metadata.name, phone: user.user_metadata.phone, role: user.user_metadata.role },
      { name: 'Signup Person', phone: '9123456789', role: 'student' });
    const profile = await db.from('users').select('id, name, role').eq('id', user.id).maybeSingle();
    assert.deepEqual(profile.data, { id: user.id, name: 'Signup Person', role: 'student' });
  });

  it('signs in with an e-mailed one-time code', async () => {
    const email = uniqueEmail('otp');
    const c = client();
    const sent = await c.auth.signInWithOtp({
      email, options: { emailRedirectTo: 'zurarovaduduru://login', shouldCreateUser: true } });
    assert.equal(sent.error, null);
    assert.equal(sent.data.session ?? null, null);
    const mails = await outbox(email);
    assert.equal(mails.length, 1);
    assert.match(mails[0].link, /redirect_to=zurarovaduduru%3A%2F%2Flogin/);
    const { data, error } = await c.auth.verifyOtp({ email, token: mails[0].code, type: 'email' });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    assert.ok(data.session.access_token);
    const again = await client().auth.verifyOtp({ email, token: mails[0].code, type: 'email' });
    assert.ok(again.error, 'a code works once');
    const profile = await c.from('users').select('role').eq('id', data.user.id).single();
    assert.equal(profile.data.role, 'student');
  });

  it('mails a password reset and changes the password of the signed-in user', async () => {
    const { client: db, email, password } = await freshStudent('Forgetful');
    const reset = await client().auth.resetPasswordForEmail(email, { redirectTo: 'zurarovaduduru://reset-password' });
    assert.equal(reset.error, null);
    const mails = await outbox(email);
    assert.ok(mails.some((m) => /redirect_to=zurarovaduduru%3A%2F%2Freset-password/.test(m.link ?? '')));

    const changed = await db.auth.updateUser({ password: 'A-brand-new-password-7' });
    assert.equal(changed.error, null);
    const old = await client().auth.signInWithPassword({ email, password });
    assert.ok(old.error);
    const fresh = await client().auth.signInWithPassword({ email, password: 'A-brand-new-password-7' });
    assert.equal(fresh.error, null);
  });

  it('reads the user and signs out', async () => {
    const { client: db, user } = await freshStudent('Leaver');
    const read = await db.auth.getUser();
    assert.equal(read.data.user.id, user.id);
    assert.equal(read.data.user.user_metadata.name, 'Leaver');
    const out = await db.auth.signOut();
    assert.equal(out.error, null);
    assert.equal((await db.auth.getSession()).data.session, null);
  });

  it('rotates refresh tokens and ends the session when a used one comes back', async () => {
    const { client: db } = await freshStudent('Refresher');
    const first = (await db.auth.getSession()).data.session;
    const refreshed = await db.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session.refresh_token, first.refresh_token);
    const reuse = await client().auth.refreshSession({ refresh_token: first.refresh_token });
    assert.ok(reuse.error, 'a used refresh token is refused');
    const after = await client().auth.refreshSession({ refresh_token: refreshed.data.session.refresh_token });
    assert.ok(after.error, 'the replay ended the whole session');
  });
});
