// Buying courses in Chromium through browser mode, against the devstack and
// its Razorpay sandbox: a new student closes the checkout, has a payment
// fail, then pays with a coupon and lands in the course; enrols through a
// 100 % coupon and in a free course; and finds all of it in the history.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, nextDialog, openCourse, openProgram, signIn, useChromium } from "../e2e/program.mjs";
import { createStudent, devstackProgramEnv, serviceRest, stack, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-checkout-e2e-"));

let close, page, dialogs, student;
useChromium();
before(async () => {
  student = await createStudent({ email: uniqueEmail("checkout-e2e"), name: "Checkout Tester" });
  ({ page, dialogs, close } = await openProgram({
    XDG_DATA_HOME: join(home, "data"),
    ...devstackProgramEnv(),
    KESTROVA_RAZORPAY_CHECKOUT_URL: `${stack.SUPABASE_URL}/v1/checkout.js`,
  }));
});
after(async () => {
  await close?.();
  rmSync(home, { recursive: true, force: true });
});

const purchases = () => serviceRest(`purchases?user_id=eq.${student.id}&select=course_id,amount,status,payment_method,coupon_code`);

// The checkout of the course `title`, opened with its main action.
async function openCheckout(title, action) {
  await openCourse(page, title);
  await page.getByRole("button", { name: action }).click();
  await page.waitForURL(/\/purchase$/);
  await page.getByText("Order Summary").waitFor({ timeout: 15000 });
}

async function applyCoupon(code) {
  await page.getByPlaceholder("ENTER CODE").fill(code);
  await page.getByRole("button", { name: "Apply" }).click();
}

test("a new student pays with a coupon after a closed and a failed checkout", async () => {
  await signIn(page, student);

  // 199 less 10 % is 179.10, plus the 2 % fee (3.58) makes 182.68.
  await openCheckout("Modern Indian History", "Buy Now");
  await applyCoupon(" welcome10 ");
  const pay = page.getByRole("button", { name: "Pay ₹182.68" });
  await pay.waitFor();
  await page.screenshot({ path: join(artifacts, "checkout-light.png") });
  await checkAccessibility(page, "checkout");

  const sandbox = page.getByLabel("Razorpay sandbox checkout");
  await pay.click();
  await sandbox.waitFor({ timeout: 15000 });
  await page.screenshot({ path: join(artifacts, "checkout-sandbox.png") });
  await sandbox.getByRole("button", { name: "Close" }).click();
  await sandbox.waitFor({ state: "detached" });
  await assert.doesNotReject(pay.waitFor()); // enabled again, nothing recorded
  assert.equal(await pay.isEnabled(), true);
  assert.deepEqual(await purchases(), []);

  await pay.click();
  await sandbox.waitFor({ timeout: 15000 });
  const failure = await nextDialog(dialogs, () => sandbox.getByRole("button", { name: "Fail" }).click());
  assert.match(failure, /^Payment Failed: /);
  await sandbox.getByRole("button", { name: "Close" }).click();
  await pay.waitFor();
  assert.deepEqual(await purchases(), []);

  await pay.click();
  await sandbox.waitFor({ timeout: 15000 });
  const question = await nextDialog(dialogs, () => sandbox.getByRole("button", { name: "Pay" }).click());
  assert.equal(question, "🎉 Course purchased successfully! Start Learning?");
  await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });
  await page.getByRole("button", { name: /Resume Learning|Start Learning/ }).click();
  await page.waitForURL(/\/chapterplayer$/, { timeout: 15000 });
  assert.deepEqual(await purchases(), [{
    course_id: "course-history-india", amount: 182.68, status: "success",
    payment_method: "razorpay", coupon_code: "WELCOME10",
  }]);
  await page.goBack();
});

test("a 100 % coupon and a free course enrol without the checkout", async () => {
  await openCheckout("Calculus for Engineers", "Buy Now");
  await applyCoupon("CALCFREE");
  const question = await nextDialog(dialogs, () => page.getByRole("button", { name: "Enroll for Free" }).click());
  assert.equal(question, "🎉 Enrolled successfully! Start Learning?");
  await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });

  await openCheckout("Algebra Foundations", "Enroll Now");
  await nextDialog(dialogs, () => page.getByRole("button", { name: "Enroll for Free" }).click());
  await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });

  const rows = await purchases();
  assert.deepEqual(rows.map((r) => [r.course_id, r.amount, r.payment_method, r.coupon_code]).sort(), [
    ["course-history-india", 182.68, "razorpay", "WELCOME10"],
    ["course-maths-algebra", 0, "free", null],
    ["course-maths-calculus", 0, "free", "CALCFREE"],
  ]);

  await page.getByRole("button", { name: "Payments" }).click();
  await page.locator(".pay-card").nth(2).waitFor({ timeout: 15000 });
  assert.deepEqual(await page.locator(".pay-value:not(.pay-coupon)").allTextContents(), ["Free", "Free", "Razorpay"]);
  assert.deepEqual(await page.locator(".pay-amount").allTextContents(), ["₹0.00", "₹0.00", "₹182.68"]);
  await page.screenshot({ path: join(artifacts, "payments-after-checkout.png") });
});
