// Request bodies nested deeper or larger than any client sends are refused
// with a plain 400 by every handler that reads a body, and the server keeps
// answering: one such request once took REST, Auth, Realtime, the operator's
// API and the Razorpay sandbox down together.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { env, ownClientAddress, request, signUp, uniqueEmail } from './stack.mjs';

const nested = (levels) => '['.repeat(levels) + ']'.repeat(levels);
const deep = nested(100000);
const large = JSON.stringify({ data: 'x'.repeat(3 * 1024 * 1024) });

// Every handler that takes a JSON body, with the credentials it asks for first.
function handlers(token) {
  const user = { Authorization: `Bearer ${token}` };
  const service = { Authorization: `Bearer ${env.SUPABASE_SERVICE_ROLE_KEY}` };
  return [
    ['REST insert', '/rest/v1/course_reviews', 'POST', user],
    ['REST update', '/rest/v1/users?id=eq.nobody', 'PATCH', user],
    ['REST function', '/rest/v1/rpc/get_student_analytics', 'POST', user],
    ['Auth sign-up', '/auth/v1/signup', 'POST', {}, (data) => `{"email":"${uniqueEmail('deep')}","password":"Str0ng-pass!","data":${data}}`],
    ['Auth mailed code', '/auth/v1/otp', 'POST', {}, (data) => `{"email":"${uniqueEmail('deep')}","data":${data}}`],
    ['Auth user update', '/auth/v1/user', 'PUT', user, (data) => `{"data":${data}}`],
    ['Auth sign-in', '/auth/v1/token?grant_type=password', 'POST', {}],
    ['token settings', '/devstack/v1/tokens?user_id=nobody', 'PUT', service],
    ['operator order', '/api/razorpay/order', 'POST', user],
    ['operator verify', '/api/razorpay/verify', 'POST', user],
    ['Razorpay checkout', '/v1/checkout/pay', 'POST', {}],
  ];
}

async function stillAnswers() {
  const health = await request('/auth/v1/health');
  assert.equal(health.status, 200);
  const courses = await request('/rest/v1/courses?select=id&limit=1');
  assert.equal(courses.status, 200);
}

describe('request bodies', () => {
  it('a body 100,000 levels deep gets a 400 from every handler, and the server keeps answering', async () => {
    const { session } = await signUp('deep-bodies');
    for (const [what, path, method, headers, wrap = (data) => data] of handlers(session.access_token)) {
      const from = ownClientAddress();
      const answer = await request(path, { method, headers, body: wrap(deep), from });
      assert.equal(answer.status, 400, `${what}: ${answer.status} ${answer.body.slice(0, 200)}`);
      assert.match(answer.body, /deeper than 32 levels/, what);
      await stillAnswers();
    }
  });

  it('a body over 2 MB gets a 400, and an ordinary one still goes through', async () => {
    const { session } = await signUp('large-bodies');
    for (const [what, path, method, headers] of handlers(session.access_token)) {
      const answer = await request(path, { method, headers, body: large, from: ownClientAddress() });
      assert.equal(answer.status, 400, `${what}: ${answer.status} ${answer.body.slice(0, 200)}`);
    }
    await stillAnswers();
    // Nesting within the limit is an ordinary body.
    const data = JSON.stringify({ name: 'Nested', prefs: { a: { b: { c: [1, [2, [3]]] } } } });
    const signedUp = await request('/auth/v1/signup', {
      method: 'POST',
      body: `{"email":"${uniqueEmail('nested')}","password":"Str0ng-pass!","data":${data}}`,
      from: ownClientAddress(),
    });
    assert.equal(signedUp.status, 200, signedUp.body);
    assert.equal(signedUp.json.user.user_metadata.prefs.a.b.c[1][1][0], 3);
  });
});
