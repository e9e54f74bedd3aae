// The payment provider's `payment.captured` webhook at the operator API: a
// genuine delivery records the purchase once, whichever of it and the
// program's verification comes first (also both at once); forged, altered,
// replayed or borrowed deliveries are refused and record nothing. Last, the
// sandbox itself announces a payment that nobody verifies.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { env, insert, rest, student } from '../devstack-realtime/devstack.js';

const secretOf = (name) => readFileSync(`${env.DEVSTACK_DATA_DIR}/secrets/${name}`, 'utf8').trim();
const webhookSecret = secretOf('razorpay_webhook_secret');
const sandboxAuth = `Basic ${Buffer.from(`${secretOf('razorpay_key_id')}:${secretOf('razorpay_key_secret')}`).toString('base64')}`;

const api = (path, body, token) => fetch(`${env.API_BASE_URL}${path}`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
  body: JSON.stringify(body),
}).then(async (response) => ({ status: response.status, body: await response.json() }));

const sandbox = (path, init = {}) => fetch(`${env.SUPABASE_URL}${path}`, {
  ...init,
  headers: { Authorization: sandboxAuth, 'Content-Type': 'application/json' },
}).then((response) => response.json());

const configureWebhooks = (settings) => sandbox('/v1/sandbox/webhook', { method: 'POST', body: JSON.stringify(settings) });

const pay = (order) => fetch(`${env.SUPABASE_URL}/v1/checkout/pay`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ key: order.keyId, order_id: order.orderId, outcome: 'pay' }),
}).then((response) => response.json());

// The event as the provider sends it, for the payment as the provider holds it.
const capturedEvent = async (paymentId, change = (p) => p) => ({
  entity: 'event',
  event: 'payment.captured',
  contains: ['payment'],
  payload: { payment: { entity: change(await sandbox(`/v1/payments/${paymentId}`)) } },
  created_at: Math.floor(Date.now() / 1000),
});

const deliver = (event, { secret = webhookSecret, eventId = `evt_${randomUUID()}` } = {}) => {
  const body = JSON.stringify(event);
  return fetch(`${env.API_BASE_URL}razorpay/webhook`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      'X-Razorpay-Signature': createHmac('sha256', secret).update(body).digest('hex'),
      'X-Razorpay-Event-Id': eventId,
    },
    body,
  }).then(async (response) => ({ status: response.status, body: await response.json() }));
};

const purchasesOf = (user) => rest(`purchases?user_id=eq.${user.id}&select=course_id,provider_payment_id`)
  .then((response) => response.json());

let buyer, course, other;
before(async () => {
  // The tests deliver themselves; the sandbox's own deliveries wait for the last one.
  await configureWebhooks({ enabled: false });
  const tag = randomUUID().slice(0, 8);
  course = await insert('courses', { title: `Webhook ${tag}`, price: 100, is_published: true });
  other = await insert('courses', { title: `Webhook other ${tag}`, price: 300, is_published: true });
});
after(async () => {
  await configureWebhooks({ enabled: true, delayMs: 15000 });
  await rest(`courses?id=in.(${course.id},${other.id})`, { method: 'DELETE' });
});

// A new student's paid order of `of`.
async function paidOrder(of = course) {
  buyer = await student();
  const order = (await api('razorpay/order', { courseId: of.id }, buyer.token)).body;
  return { order, paid: await pay(order) };
}

describe('the payment.captured webhook', () => {
  it('refuses what is forged, altered, borrowed or replayed', async () => {
    const { paid } = await paidOrder();
    const otherOrder = (await api('razorpay/order', { courseId: other.id }, buyer.token)).body;
    const attacks = [
      ['a bad signature', await capturedEvent(paid.razorpay_payment_id), { secret: 'not-the-secret' }],
      ['an unknown order', await capturedEvent(paid.razorpay_payment_id, (p) => ({ ...p, order_id: 'order_Unknown0000000' })), {}],
      ['another order\'s payment', await capturedEvent(paid.razorpay_payment_id, (p) => ({ ...p, order_id: otherOrder.orderId })), {}],
      ['a changed amount', await capturedEvent(paid.razorpay_payment_id, (p) => ({ ...p, amount: p.amount * 10 })), {}],
      ['a payment nobody made', await capturedEvent(paid.razorpay_payment_id, (p) => ({ ...p, id: 'pay_Forged00000000' })), {}],
    ];
    for (const [name, event, options] of attacks) {
      const answer = await deliver(event, options);
      assert.equal(answer.status, 400, name);
      assert.equal(typeof answer.body.error, 'string', name);
      assert.deepEqual(await purchasesOf(buyer), [], name);
    }

    // The genuine delivery records; the same delivery again (after a refund
    // removed the row) does nothing.
    const genuine = await capturedEvent(paid.razorpay_payment_id);
    const eventId = `evt_${randomUUID()}`;
    assert.equal((await deliver(genuine, { eventId })).status, 200);
    assert.equal((await purchasesOf(buyer)).length, 1);
    await rest(`purchases?user_id=eq.${buyer.id}`, { method: 'DELETE' });
    const replay = await deliver(genuine, { eventId });
    assert.equal(replay.status, 200);
    assert.equal(replay.body.status, 'duplicate');
    assert.deepEqual(await purchasesOf(buyer), []);
  });

  const verify = (paid) => api('razorpay/verify', { ...paid, courseId: course.id }, buyer.token);
  const webhook = async (paid) => deliver(await capturedEvent(paid.razorpay_payment_id));
  for (const [name, arrive] of [
    ['verification first', async (paid) => [await verify(paid), await webhook(paid)]],
    ['webhook first', async (paid) => [await webhook(paid), await verify(paid)]],
    ['both at once', (paid) => Promise.all([verify(paid), webhook(paid)])],
  ]) {
    it(`records one purchase with the ${name}`, async () => {
      const { paid } = await paidOrder();
      const answers = await arrive(paid);
      for (const answer of answers) assert.equal(answer.status, 200, JSON.stringify(answer.body));
      assert.deepEqual(await purchasesOf(buyer),
        [{ course_id: course.id, provider_payment_id: paid.razorpay_payment_id }]);
    });
  }

  it('is sent by the sandbox, so a payment nobody verifies is still recorded', async () => {
    await configureWebhooks({ enabled: true, delayMs: 0 });
    const { paid } = await paidOrder();
    let rows = [];
    for (let i = 0; i < 100 && rows.length === 0; i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      rows = await purchasesOf(buyer);
    }
    assert.deepEqual(rows, [{ course_id: course.id, provider_payment_id: paid.razorpay_payment_id }]);
  });
});
