// Verifications that borrow from another payment: a genuine signature of one
// order presented for another, a payment id moved between orders, and a
// replay of the first payment to unlock a second course. Each is refused (or
// answers the first purchase again) and leaves no new purchase.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { env, insert, rest, student } from '../devstack-realtime/devstack.js';

const api = (path, body, token) => fetch(`${env.API_BASE_URL}${path}`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
  body: JSON.stringify(body),
}).then(async (response) => ({ status: response.status, body: await response.json() }));

const pay = (order) => fetch(`${env.SUPABASE_URL}/v1/checkout/pay`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ key: order.keyId, order_id: order.orderId, outcome: 'pay' }),
}).then((response) => response.json());

const purchasesOf = (user) => rest(`purchases?user_id=eq.${user.id}&select=course_id,provider_payment_id`)
  .then((response) => response.json());

let buyer, cheap, dear;
before(async () => {
  buyer = await student();
  const tag = randomUUID().slice(0, 8);
  cheap = await insert('courses', { title: `Cheap ${tag}`, price: 10, is_published: true });
  dear = await insert('courses', { title: `Dear ${tag}`, price: 5000, is_published: true });
});
// Only published courses are sold; suites that count the published catalogue
// never run beside this one (a ctest resource lock).
after(async () => {
  await rest(`courses?id=in.(${cheap.id},${dear.id})`, { method: 'DELETE' });
});

describe('verify refuses what another payment signed', () => {
  it('records only the order that was paid, for its own course', async () => {
    const cheapOrder = (await api('razorpay/order', { courseId: cheap.id }, buyer.token)).body;
    const dearOrder = (await api('razorpay/order', { courseId: dear.id }, buyer.token)).body;
    const paid = await pay(cheapOrder);

    const attempts = [
      ['the cheap payment presented as the dear order', { ...paid, razorpay_order_id: dearOrder.orderId, courseId: dear.id }],
      ['the cheap order with the dear course named', { ...paid, courseId: dear.id }],
      ['a signature over another payment id', { ...paid, razorpay_payment_id: 'pay_Forged00000000' }],
    ];
    for (const [name, body] of attempts) {
      const answer = await api('razorpay/verify', body, buyer.token);
      assert.equal(answer.status, 400, name);
      assert.equal(typeof answer.body.error, 'string', name);
      assert.deepEqual(await purchasesOf(buyer), [], name);
    }

    const genuine = await api('razorpay/verify', { ...paid, courseId: cheap.id }, buyer.token);
    assert.equal(genuine.status, 200, JSON.stringify(genuine.body));
    const replay = await api('razorpay/verify', { ...paid, razorpay_order_id: dearOrder.orderId }, buyer.token);
    assert.equal(replay.status, 400);
    assert.deepEqual(await purchasesOf(buyer), [{ course_id: cheap.id, provider_payment_id: paid.razorpay_payment_id }]);
  });
});
