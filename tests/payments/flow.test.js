// One purchase end to end through the Razorpay sandbox: the operator prices
// the order itself, the sandbox's pay endpoint signs the payment, and verify
// records exactly one purchase; replays, forgeries and other students'
// attempts record nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { env, insert, rest, student } from '../devstack-realtime/devstack.js';

const api = (path, body, token) => fetch(`${env.API_BASE_URL}${path}`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
  body: JSON.stringify(body),
}).then(async (response) => ({ status: response.status, body: await response.json() }));

// What the checkout overlay's Pay or Fail button does.
const checkout = (order, outcome) => fetch(`${env.SUPABASE_URL}/v1/checkout/pay`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ key: order.keyId, order_id: order.orderId, outcome }),
}).then((response) => response.json());

async function purchasesOf(user, course) {
  const response = await rest(`purchases?user_id=eq.${user.id}&course_id=eq.${course.id}&select=*`);
  return response.json();
}

let buyer, other, course, otherCourse, closedCourse, draftCourse, coupon;
before(async () => {
  buyer = await student();
  other = await student();
  const tag = randomUUID().slice(0, 8).toUpperCase();
  course = await insert('courses', { title: `Payments ${tag}`, price: 499, expiry_days: 30, is_published: true });
  otherCourse = await insert('courses', { title: `Other ${tag}`, price: 999, is_published: true });
  closedCourse = await insert('courses', { title: `Closed ${tag}`, price: 99, is_published: true, is_enrollment_closed: true });
  draftCourse = await insert('courses', { title: `Draft ${tag}`, price: 199, is_published: false });
  coupon = await insert('offers', {
    code: `PAY${tag}`, title: 'Ten off', discount_percentage: 10, is_active: true,
    expiry_date: new Date(Date.now() + 86_400_000).toISOString(), course_id: course.id,
  });
});

// Only published courses are sold. Suites that count the published
// catalogue never run beside this one (a ctest resource lock); these courses
// go away (with their offers and purchases) when the suite ends.
after(async () => {
  await rest(`courses?id=in.(${[course, otherCourse, closedCourse, draftCourse].map((c) => c.id).join(',')})`, { method: 'DELETE' });
});

describe('payment flow', () => {
  it('prices the order on the server, pays it, and records exactly one purchase', async () => {
    // The coupon is typed in lower case with blanks; a body amount is ignored.
    const order = await api('razorpay/order', { courseId: course.id, userId: buyer.id, couponCode: ` ${coupon.code.toLowerCase()} `, amount: 1 }, buyer.token);
    assert.equal(order.status, 200, JSON.stringify(order.body));
    assert.equal(order.body.amount, 45808);
    assert.equal(order.body.currency, 'INR');
    assert.match(order.body.keyId, /^rzp_test_/);
    assert.match(order.body.orderId, /^order_/);

    const paid = await checkout(order.body, 'pay');
    assert.equal(paid.razorpay_order_id, order.body.orderId);
    const verify = {
      ...paid, userId: buyer.id, userEmail: 'buyer@kestrova.test', courseId: course.id, amount: '458.08', couponCode: coupon.code,
    };

    const tampered = await api('razorpay/verify', { ...verify, razorpay_signature: paid.razorpay_signature.replace(/^./, (c) => (c === '0' ? '1' : '0')) }, buyer.token);
    assert.equal(tampered.status, 400);
    assert.equal(tampered.body.error, 'Payment verification failed');
    assert.equal(typeof tampered.body.details, 'string');
    assert.deepEqual(await purchasesOf(buyer, course), []);

    const stolen = await api('razorpay/verify', { ...verify, userId: other.id }, other.token);
    assert.equal(stolen.status, 403);
    assert.deepEqual(await purchasesOf(other, course), []);

    const first = await api('razorpay/verify', verify, buyer.token);
    assert.equal(first.status, 200, JSON.stringify(first.body));
    const replay = await api('razorpay/verify', verify, buyer.token);
    assert.equal(replay.status, 200);
    assert.equal(replay.body.purchaseId, first.body.purchaseId);

    const rows = await purchasesOf(buyer, course);
    assert.equal(rows.length, 1);
    const [row] = rows;
    assert.equal(row.status, 'success');
    assert.equal(row.provider, 'razorpay');
    assert.equal(row.payment_method, 'razorpay');
    assert.equal(row.provider_payment_id, paid.razorpay_payment_id);
    assert.equal(Number(row.amount), 458.08);
    assert.equal(row.coupon_code, coupon.code);
    assert.equal(row.subscription_status, 'active');
    const days = (Date.parse(row.expiry_date) - Date.now()) / 86_400_000;
    assert.ok(days > 29.9 && days <= 30, `expiry in ${days} days`);
  });

  it('refuses orders it must not price', async () => {
    const cases = [
      [{ courseId: course.id }, undefined, 401, 'Sign in to continue'],
      [{ courseId: course.id }, env.SUPABASE_ANON_KEY, 401, 'Sign in to continue'],
      [{ courseId: course.id, userId: other.id }, buyer.token, 403, 'userId does not match the signed-in user'],
      [{ courseId: course.id, couponCode: 'NO-SUCH-CODE' }, buyer.token, 400, 'Invalid or expired coupon code'],
      [{ courseId: otherCourse.id, couponCode: coupon.code }, buyer.token, 400, `This coupon is only valid for ${course.title}`],
      [{ courseId: closedCourse.id }, buyer.token, 400, 'Sorry, enrollment for this course is currently closed.'],
      [{ courseId: 'no-such-course' }, buyer.token, 404, 'Course not found'],
      [{ courseId: draftCourse.id }, buyer.token, 404, 'Course not found'],
      [{}, buyer.token, 400, 'courseId is required'],
    ];
    for (const [body, token, status, error] of cases) {
      const answer = await api('razorpay/order', body, token);
      assert.deepEqual([answer.status, answer.body.error], [status, error], JSON.stringify(body));
    }
  });

  it('reports a failed payment as Razorpay does and records nothing', async () => {
    const order = await api('razorpay/order', { courseId: otherCourse.id }, other.token);
    assert.equal(order.body.amount, 101898);
    const failed = await checkout(order.body, 'fail');
    assert.equal(failed.error.reason, 'payment_failed');
    assert.equal(failed.error.metadata.order_id, order.body.orderId);
    const verify = await api('razorpay/verify', {
      razorpay_order_id: order.body.orderId, razorpay_payment_id: failed.error.metadata.payment_id, razorpay_signature: 'f'.repeat(64),
    }, other.token);
    assert.equal(verify.status, 400);
    assert.deepEqual(await purchasesOf(other, otherCourse), []);
  });
});
