// The operator's API: paid checkout sells only courses of the catalogue, and
// uploads are served as what they are and limited per account.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { request, signUp } from './stack.mjs';

const api = (path, token, init = {}) =>
  request(`/api/${path}`, { method: 'POST', key: null, ...init, headers: { Authorization: `Bearer ${token}`, ...init.headers } });

describe('paid checkout', () => {
  it('refuses an order for an unpublished course and sells a published one', async () => {
    const { session } = await signUp('buyer');
    const draft = await api('razorpay/order', session.access_token, { body: { courseId: 'course-draft-astronomy' } });
    assert.equal(draft.status, 404);
    assert.equal(draft.json.error, 'Course not found');
    const sold = await api('razorpay/order', session.access_token, { body: { courseId: 'course-cs-python' } });
    assert.equal(sold.status, 200);
    assert.match(sold.json.orderId, /^order_/);
  });
});

describe('uploads', () => {
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('pixels')]);
  const boundary = 'kestrova-security-boundary';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="me.png"\r\nContent-Type: image/png\r\n\r\n`),
    png,
    Buffer.from(`\r\n--${boundary}\r\nContent-Disposition: form-data; name="folder"\r\n\r\nlms_avatars\r\n--${boundary}--\r\n`),
  ]);
  const upload = (token) => api('upload', token, { body, headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` } });

  it('serves an upload with nosniff, and stops an account after ten in a row', async () => {
    const { session } = await signUp('uploader');
    const first = await upload(session.access_token);
    assert.equal(first.status, 200);
    const served = await request(new URL(first.json.url).pathname, { key: null });
    assert.equal(served.status, 200);
    assert.equal(served.headers['x-content-type-options'], 'nosniff');
    assert.equal(served.headers['content-type'], 'image/png');
    const statuses = [];
    for (let i = 0; i < 10; i += 1) statuses.push((await upload(session.access_token)).status);
    assert.deepEqual(statuses, [...Array(9).fill(200), 429]);
    // Another account is not held up.
    const other = await signUp('uploader-2');
    assert.equal((await upload(other.session.access_token)).status, 200);
  });
});
