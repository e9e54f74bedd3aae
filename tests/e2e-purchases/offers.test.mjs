// Offers and payment history in Chromium through browser mode, against the
// devstack: a student signs in and meets the newest offer as a banner once,
// copies its code, finds every active coupon on the coupons screen, and reads
// a payment history with paid, free, staff-granted and failed rows.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, logIn, nextDialog, openProgram, useChromium } from "../e2e/program.mjs";
import { createStudent, devstackProgramEnv, serviceInsert, serviceRest, stack, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-offers-e2e-"));
const tag = Date.now().toString(36).toUpperCase();

let student, course;
useChromium();
before(async () => {
  student = await createStudent({ email: uniqueEmail("offers-e2e"), name: "Offer Tester" });
  course = await serviceInsert("courses", { title: `History Course ${tag}`, price: 1250, is_published: false });
  const rows = [
    { amount: 1125, status: "success", provider: "razorpay", payment_method: "razorpay",
      provider_payment_id: `pay_E2E${tag}`, coupon_code: "WELCOME10", created_at: "2026-03-05T05:30:00Z" },
    { amount: 0, status: "success", payment_method: "free", created_at: "2026-03-04T05:30:00Z" },
    { amount: 0, status: "pending", provider: "manual_assignment", created_at: "2026-03-03T05:30:00Z" },
    { amount: 125000, status: "failed", provider: "razorpay", created_at: "2026-03-02T05:30:00Z" },
  ];
  for (const row of rows) await serviceInsert("purchases", { user_id: student.id, course_id: course.id, ...row });
  // Newer than every other offer, so the banner shows this one.
  await serviceInsert("offers", {
    code: `FEST${tag}`, title: "Festival of Learning", description: "20% off every course this week.",
    discount_percentage: 20, is_active: true, expiry_date: new Date(Date.now() + 86_400_000).toISOString(),
    image_url: `${stack.SUPABASE_URL}/media/offer-festive.jpg`,
  });
});
after(async () => {
  // The course goes with its purchases (foreign keys cascade).
  if (course) await serviceRest(`courses?id=eq.${course.id}`, { method: "DELETE" });
  await serviceRest(`offers?code=eq.FEST${tag}`, { method: "DELETE" });
  rmSync(home, { recursive: true, force: true });
});

// The session and the theme live in one data folder for both runs.
const openWindow = () =>
  openProgram({ XDG_DATA_HOME: join(home, "data"), ...devstackProgramEnv() }, {
    permissions: ["clipboard-read", "clipboard-write"],
  });

const shoot = (page, name) => page.screenshot({ path: join(artifacts, `${name}.png`) });

test("the offer banner once, the coupons screen and the payment history", async () => {
  const { page, dialogs, close } = await openWindow();
  try {
    await logIn(page, student);
    const banner = page.getByRole("dialog");
    await banner.getByText("Festival of Learning").waitFor({ timeout: 15000 });
    await banner.getByText(`FEST${tag}`).waitFor();
    await banner.getByText("20% Discount").waitFor();
    await page.waitForTimeout(300); // the fade-in
    await shoot(page, "offer-banner-light");
    await checkAccessibility(page, "offer banner");
    await banner.getByRole("button", { name: "Copy code" }).click();
    await banner.getByRole("button", { name: "Code copied" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `FEST${tag}`);
    await banner.getByRole("button", { name: "Got it!" }).click();
    await banner.waitFor({ state: "detached" });

    // Leaving the frame and coming back does not show the same offer again.
    await page.getByRole("button", { name: "Coupons" }).click();
    await page.getByText(`Code: FEST${tag}`).waitFor();
    assert.equal(await page.getByRole("dialog").count(), 0);
    await page.getByText("Code: WELCOME10").waitFor();
    assert.equal(await page.getByText("Code: OLD15").count(), 0); // inactive offers stay hidden
    await shoot(page, "coupons-light");
    await checkAccessibility(page, "coupons");
    const copied = await nextDialog(dialogs, () => page.getByRole("button", { name: `Code: FEST${tag} COPY` }).click());
    assert.equal(copied, `Copied! Coupon code FEST${tag} copied to clipboard.`);

    await page.getByRole("button", { name: "Payments" }).click();
    await page.getByText(`pay_E2E${tag}`).waitFor();
    const cards = page.locator(".pay-card");
    assert.equal(await cards.count(), 4);
    assert.deepEqual(await page.locator(".pay-value:not(.pay-coupon)").allTextContents(),
      ["Razorpay", "Free", "Admin Assigned", "Razorpay"]);
    assert.deepEqual(await page.locator(".pay-status").allTextContents(), ["SUCCESS", "SUCCESS", "PENDING", "FAILED"]);
    assert.deepEqual(await page.locator(".pay-amount").allTextContents(),
      ["₹1,125.00", "₹0.00", "₹0.00", "₹1,25,000.00"]);
    assert.deepEqual(await page.locator(".pay-coupon").allTextContents(), ["WELCOME10"]);
    await shoot(page, "payments-light");
    await checkAccessibility(page, "payment history");

    await page.getByRole("switch", { name: "Dark Mode" }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
    await page.waitForTimeout(300);
    await shoot(page, "payments-dark");
    await checkAccessibility(page, "payment history, dark");
    await page.getByRole("button", { name: "Coupons" }).click();
    await page.getByText(`Code: FEST${tag}`).waitFor();
    await shoot(page, "coupons-dark");
    await checkAccessibility(page, "coupons, dark");
  } finally {
    await close();
  }
});

test("after a restart the newest offer shows once more", async () => {
  const { page, close } = await openWindow();
  try {
    // The session survived the restart; the program's memory of shown offers did not.
    const banner = page.getByRole("dialog");
    await banner.getByText("Festival of Learning").waitFor({ timeout: 15000 });
    await page.waitForTimeout(300);
    await shoot(page, "offer-banner-dark");
    await checkAccessibility(page, "offer banner, dark");
    await banner.getByRole("button", { name: "Close offer" }).click();
    await banner.waitFor({ state: "detached" });
  } finally {
    await close();
  }
});
