// Sign-in codes, mailed links and passwords against guessing: each attack is
// played against the running stack and refused, next to the legitimate path.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { outbox, ownClientAddress, request, signUp, uniqueEmail } from './stack.mjs';

const verify = (body, from) => request('/auth/v1/verify', { method: 'POST', body, from });
const otp = (email, from) => request('/auth/v1/otp', { method: 'POST', body: { email }, from });

describe('one-time codes', () => {
  it('retires a code after five wrong tries, so the right one no longer signs in', async () => {
    const from = ownClientAddress();
    const email = uniqueEmail('guess');
    assert.equal((await otp(email, from)).status, 200);
    const [mail] = await outbox(email);
    const wrong = String((Number(mail.code) + 1) % 1000000).padStart(6, '0');
    for (let i = 0; i < 5; i += 1) {
      const tried = await verify({ email, token: wrong, type: 'email' }, from);
      assert.equal(tried.status, 403);
      assert.equal(tried.json.error_code, 'otp_expired');
    }
    const late = await verify({ email, token: mail.code, type: 'email' }, from);
    assert.equal(late.status, 403, 'the code is retired after five wrong tries');
  });

  it('still signs in with the right code after a few wrong tries', async () => {
    const from = ownClientAddress();
    const email = uniqueEmail('typo');
    await otp(email, from);
    const [mail] = await outbox(email);
    for (let i = 0; i < 4; i += 1) {
      assert.equal((await verify({ email, token: '999999x', type: 'email' }, from)).status, 403);
    }
    const signedIn = await verify({ email, token: mail.code, type: 'email' }, from);
    assert.equal(signedIn.status, 200);
    assert.ok(signedIn.json.access_token);
  });

  it('mails a link token of 32 random bytes that is not derived from the code', async () => {
    const email = uniqueEmail('link');
    await otp(email, ownClientAddress());
    const [mail] = await outbox(email);
    assert.match(mail.token, /^[0-9a-f]{64}$/);
    const { createHash } = await import('node:crypto');
    assert.notEqual(mail.token, createHash('sha256').update(email + mail.code).digest('hex'));
    // The old derivation (hash of address and code) does not verify.
    const derived = createHash('sha256').update(email + mail.code).digest('hex');
    assert.equal((await verify({ token_hash: derived, type: 'email' })).status, 403);
    const viaLink = await verify({ token_hash: mail.token, type: 'email' });
    assert.equal(viaLink.status, 200);
  });
});

describe('mail and verification limits', () => {
  it('sends one mail a minute per address, for unknown addresses alike', async () => {
    const from = ownClientAddress();
    for (const path of ['/auth/v1/otp', '/auth/v1/recover']) {
      const email = uniqueEmail('flood');
      assert.equal((await request(path, { method: 'POST', body: { email }, from })).status, 200);
      const again = await request(path, { method: 'POST', body: { email }, from });
      assert.equal(again.status, 429);
      assert.equal(again.json.error_code, 'over_email_send_rate_limit');
      assert.match(again.json.msg, /^For security purposes, you can only request this after \d+ seconds\.$/);
    }
  });

  it('limits mails and verifications per client address', async () => {
    const from = ownClientAddress();
    const mails = [];
    for (let i = 0; i < 31; i += 1) mails.push((await otp(uniqueEmail('client'), from)).status);
    assert.deepEqual(mails.slice(0, 30), Array(30).fill(200));
    assert.equal(mails[30], 429);
    const checks = [];
    for (let i = 0; i < 31; i += 1) checks.push((await verify({ email: uniqueEmail('v'), token: '123456', type: 'email' }, from)).status);
    assert.deepEqual(checks.slice(0, 30), Array(30).fill(403));
    assert.equal(checks[30], 429);
    // Another client is not affected.
    assert.equal((await otp(uniqueEmail('other'), ownClientAddress())).status, 200);
  });
});

describe('password sign-in', () => {
  const login = (email, password, from) =>
    request('/auth/v1/token?grant_type=password', { method: 'POST', body: { email, password }, from });

  it('throttles an address after ten failures, whatever the next password', async () => {
    const me = await signUp('throttle');
    const from = ownClientAddress();
    for (let i = 0; i < 10; i += 1) {
      const failed = await login(me.email, `wrong-${i}`, from);
      assert.equal(failed.status, 400);
      assert.equal(failed.json.error_code, 'invalid_credentials');
    }
    const throttled = await login(me.email, me.password, ownClientAddress());
    assert.equal(throttled.status, 429);
    assert.equal(throttled.json.error_code, 'over_request_rate_limit');
    // Other addresses sign in as before.
    const other = await signUp('unthrottled');
    assert.equal((await login(other.email, other.password)).status, 200);
  });

  it('answers a bad login as slowly for an unknown address as for a known one', async () => {
    const me = await signUp('timing');
    const time = async (email) => {
      const start = process.hrtime.bigint();
      const answer = await login(email, 'not-the-password');
      assert.equal(answer.status, 400);
      return Number(process.hrtime.bigint() - start) / 1e6;
    };
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const known = [];
    const unknown = [];
    for (let i = 0; i < 3; i += 1) {
      known.push(await time(me.email));
      unknown.push(await time(uniqueEmail('nobody')));
    }
    // bcrypt at cost 10 takes tens of milliseconds; skipping it for unknown
    // addresses made those answers several times faster.
    assert.ok(median(unknown) > median(known) / 3, `known ${known} unknown ${unknown}`);
  });
});

describe('sessions', () => {
  it('ends the other sessions and their refresh tokens when the password changes', async () => {
    const me = await signUp('rotate');
    const other = await request('/auth/v1/token?grant_type=password', { method: 'POST', body: { email: me.email, password: me.password } });
    assert.equal(other.status, 200);
    const changed = await request('/auth/v1/user', {
      method: 'PUT', body: { password: `new-${me.password}` },
      headers: { Authorization: `Bearer ${me.session.access_token}` },
    });
    assert.equal(changed.status, 200);
    const refreshed = await request('/auth/v1/token?grant_type=refresh_token', { method: 'POST', body: { refresh_token: other.json.refresh_token } });
    assert.equal(refreshed.status, 400, 'the other session ended');
    const stale = await request('/auth/v1/user', { headers: { Authorization: `Bearer ${other.json.access_token}` } });
    assert.equal(stale.status, 403);
    // The session that changed the password goes on.
    const mine = await request('/auth/v1/token?grant_type=refresh_token', { method: 'POST', body: { refresh_token: me.session.refresh_token } });
    assert.equal(mine.status, 200);
  });
});

describe('mailed links', () => {
  it('redirects only to the deep link or to loopback hosts matched exactly', async () => {
    const cases = [
      ['http://localhost:@evil.example/', false],
      ['http://127.0.0.1@evil.example/', false],
      ['http://localhost.evil.example/', false],
      ['http://127.0.0.1:8080@evil.example/', false],
      ['https://evil.example/?http://localhost/', false],
      ['http://localhost:5173/done', true],
      ['http://127.0.0.1/', true],
      ['zurarovaduduru://login', true],
    ];
    for (const [redirect, allowed] of cases) {
      const email = uniqueEmail('redirect');
      await request(`/auth/v1/otp?redirect_to=${encodeURIComponent(redirect)}`, { method: 'POST', body: { email }, from: ownClientAddress() });
      const [mail] = await outbox(email);
      const answer = await request(new URL(mail.link).pathname + new URL(mail.link).search, { from: ownClientAddress() });
      assert.equal(answer.status, 303);
      const location = answer.headers.location;
      if (allowed) assert.ok(location.startsWith(`${redirect}#access_token=`), `${redirect} -> ${location}`);
      else assert.ok(!location.includes('evil.example'), `${redirect} -> ${location}`);
    }
  });
});
