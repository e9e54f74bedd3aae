// The sandbox's checkout.js in Chromium, used as the purchase screen uses
// Razorpay Checkout: Pay calls the handler with a signature the operator
// accepts, Fail emits payment.failed and keeps the window open with a Retry,
// Close calls modal.ondismiss.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { chromium } from 'playwright-core';
import { env, insert, rest, student } from '../devstack-realtime/devstack.js';

const api = (path, body, token) => fetch(`${env.API_BASE_URL}${path}`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
  body: JSON.stringify(body),
}).then(async (response) => ({ status: response.status, body: await response.json() }));

let browser, buyer, course;
before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking'],
  });
  buyer = await student();
  course = await insert('courses', { title: `Checkout ${randomUUID().slice(0, 8)}`, price: 250, is_published: true });
});
after(async () => {
  await browser?.close();
  if (course) await rest(`courses?id=eq.${course.id}`, { method: 'DELETE' });
});

// A page of another origin with the checkout opened for a fresh order, as the
// purchase screen opens it.
async function openCheckout() {
  const order = await api('razorpay/order', { courseId: course.id, userId: buyer.id }, buyer.token);
  assert.equal(order.status, 200, JSON.stringify(order.body));
  const page = await browser.newPage();
  await page.setContent('<!doctype html><html><body><h1>Checkout</h1></body></html>');
  await page.addScriptTag({ url: `${env.SUPABASE_URL}/v1/checkout.js` });
  await page.evaluate(({ order, title }) => {
    // Every callback in the order it came; `outcome` is the first.
    window.events = [];
    window.outcome = new Promise((first) => {
      const resolve = (event) => { window.events.push(event); first(event); };
      const rzp = new window.Razorpay({
        key: order.keyId,
        amount: order.amount,
        currency: order.currency || 'INR',
        name: 'Kestrova LMS',
        description: title,
        image: 'app://localhost/logo.png',
        order_id: order.orderId,
        handler: (response) => resolve({ paid: response }),
        prefill: { name: 'User', email: 'student@kestrova.test' },
        theme: { color: '#6366f1' },
        modal: { ondismiss: () => resolve({ dismissed: true }) },
      });
      rzp.on('payment.failed', (response) => resolve({ failed: response }));
      rzp.open();
    });
  }, { order: order.body, title: course.title });
  return { page, order: order.body };
}

describe('sandbox checkout in Chromium', () => {
  it('pays and hands the handler a signature the operator verifies', async () => {
    const { page, order } = await openCheckout();
    assert.equal(await page.textContent('#rzp-sandbox-amount'), 'INR 255.00');
    assert.equal(await page.textContent('#rzp-sandbox-pay'), 'Pay');
    await page.click('#rzp-sandbox-pay');
    const { paid } = await page.evaluate(() => window.outcome);
    assert.equal(paid.razorpay_order_id, order.orderId);
    assert.equal(await page.$('#razorpay-sandbox'), null);
    await page.close();

    const verified = await api('razorpay/verify', { ...paid, userId: buyer.id, courseId: course.id, amount: '255.00' }, buyer.token);
    assert.equal(verified.status, 200, JSON.stringify(verified.body));
    const rows = await (await rest(`purchases?user_id=eq.${buyer.id}&course_id=eq.${course.id}`)).json();
    assert.equal(rows.length, 1);
    assert.equal(Number(rows[0].amount), 255);
  });

  it('reports a failed payment and keeps the window open for a retry that pays', async () => {
    const { page, order } = await openCheckout();
    await page.click('#rzp-sandbox-fail');
    const { failed } = await page.evaluate(() => window.outcome);
    assert.equal(failed.error.description, 'Payment failed');
    assert.equal(failed.error.metadata.order_id, order.orderId);
    assert.equal(await page.textContent('#rzp-sandbox-status'), 'Payment failed');
    assert.equal(await page.isVisible('#rzp-sandbox-retry'), true);
    assert.equal(await page.isVisible('#rzp-sandbox-pay'), false);

    await page.click('#rzp-sandbox-retry');
    assert.equal(await page.textContent('#rzp-sandbox-status'), '');
    await page.click('#rzp-sandbox-pay');
    await page.waitForFunction(() => window.events.length === 2);
    const { paid } = await page.evaluate(() => window.events[1]);
    assert.equal(paid.razorpay_order_id, order.orderId);
    assert.notEqual(paid.razorpay_payment_id, failed.error.metadata.payment_id);
    assert.match(paid.razorpay_signature, /^[0-9a-f]{64}$/);
    assert.equal(await page.$('#razorpay-sandbox'), null);
    await page.close();
  });

  it('calls modal.ondismiss when the student closes it after a failure', async () => {
    const { page } = await openCheckout();
    await page.click('#rzp-sandbox-fail');
    await page.evaluate(() => window.outcome);
    await page.click('#rzp-sandbox-close');
    await page.waitForFunction(() => window.events.length === 2);
    assert.deepEqual(await page.evaluate(() => window.events[1]), { dismissed: true });
    assert.equal(await page.$('#razorpay-sandbox'), null);
    await page.close();
  });

  it('calls modal.ondismiss when the student closes it', async () => {
    const { page } = await openCheckout();
    await page.click('#rzp-sandbox-close');
    assert.deepEqual(await page.evaluate(() => window.outcome), { dismissed: true });
    assert.equal(await page.$('#razorpay-sandbox'), null);
    await page.close();
  });
});
