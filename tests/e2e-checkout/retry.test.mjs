// A declined card does not end the checkout: the sandbox, like Razorpay's own
// window, stays open with the reason and a Retry. A payment made there after
// the decline is verified and recorded once; closing the window after a
// decline records nothing and gives the Pay button back.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { nextDialog, openCourse, openProgram, signIn, until, useChromium } from "../e2e/program.mjs";
import { createStudent, devstackProgramEnv, serviceRest, stack, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-checkout-retry-"));

let close, page, dialogs, student;
useChromium();
before(async () => {
  student = await createStudent({ email: uniqueEmail("checkout-retry"), name: "Retry Tester" });
  ({ page, dialogs, close } = await openProgram({
    XDG_DATA_HOME: join(home, "data"),
    ...devstackProgramEnv(),
    KESTROVA_RAZORPAY_CHECKOUT_URL: `${stack.SUPABASE_URL}/v1/checkout.js`,
  }));
  await signIn(page, student);
});
after(async () => {
  await close?.();
  rmSync(home, { recursive: true, force: true });
});

const purchasesOf = (courseId) =>
  serviceRest(`purchases?user_id=eq.${student.id}&course_id=eq.${courseId}&select=amount,status,payment_method`);

// The sandbox window of the course `title`, opened from its checkout and
// declined once; answers the window and the screen's main button.
async function declineOnce(title, total) {
  await openCourse(page, title);
  await page.getByRole("button", { name: "Buy Now" }).click();
  await page.waitForURL(/\/purchase$/);
  const pay = page.getByRole("button", { name: `Pay ${total}` });
  await pay.click();
  const sandbox = page.getByLabel("Razorpay sandbox checkout");
  await sandbox.waitFor({ timeout: 15000 });
  const message = await nextDialog(dialogs, () => sandbox.getByRole("button", { name: "Fail" }).click());
  assert.equal(message, "Payment Failed: Payment failed");
  await sandbox.getByRole("button", { name: "Retry" }).waitFor();
  assert.equal(await sandbox.locator("#rzp-sandbox-status").textContent(), "Payment failed");
  // The window is still open: no second order may be started behind it.
  assert.equal(await page.locator(".pu-pay").isDisabled(), true);
  return { sandbox, pay };
}

test("a card declined and then accepted in one window buys the course once", async () => {
  const { sandbox } = await declineOnce("Organic Chemistry Essentials", "₹1,018.98");
  await page.screenshot({ path: join(artifacts, "checkout-sandbox-retry.png") });

  await sandbox.getByRole("button", { name: "Retry" }).click();
  const question = await nextDialog(dialogs, () => sandbox.getByRole("button", { name: "Pay" }).click());
  assert.equal(question, "🎉 Course purchased successfully! Start Learning?");
  await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });
  assert.deepEqual(await purchasesOf("course-chemistry-organic"), [
    { amount: 1018.98, status: "success", payment_method: "razorpay" },
  ]);
});

test("closing the window after a decline records nothing", async () => {
  const { sandbox, pay } = await declineOnce("Python Programming Bootcamp", "₹814.98");
  await sandbox.getByRole("button", { name: "Close" }).click();
  await sandbox.waitFor({ state: "detached" });
  await until("the Pay button back", () => pay.isEnabled());
  await page.screenshot({ path: join(artifacts, "checkout-after-declined-and-closed.png") });
  assert.deepEqual(await purchasesOf("course-cs-python"), []);
  assert.deepEqual(dialogs.slice(-1), ["Payment Failed: Payment failed"]);
});
