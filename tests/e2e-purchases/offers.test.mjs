// Offers and payment history in Chromium through browser mode, against the
// devstack: a student signs in and meets the newest offer as a banner once,
// copies its code, finds every active coupon on the coupons screen, and reads
// a payment history with paid, free, staff-granted and failed rows.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, launchChromium, programs, startBrowserMode } from "../e2e/program.mjs";
import { createStudent, removeCourses, removeOffers, serviceInsert, stackEnv } from "./stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-offers-e2e-"));
const tag = Date.now().toString(36).toUpperCase();

let browser, student, course;
before(async () => {
  mkdirSync(artifacts, { recursive: true });
  browser = await launchChromium();
  student = await createStudent(`offers-e2e-${tag.toLowerCase()}@example.test`, "Offer Tester");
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
    image_url: `${stackEnv.SUPABASE_URL}/media/offer-festive.jpg`,
  });
});
after(async () => {
  await browser?.close();
  await removeCourses([course?.id]);
  await removeOffers([`FEST${tag}`]);
  rmSync(home, { recursive: true, force: true });
});

async function openProgram() {
  const program = await startBrowserMode(programs.real, {
    XDG_DATA_HOME: join(home, "data"),
    KESTROVA_SUPABASE_URL: stackEnv.SUPABASE_URL,
    KESTROVA_SUPABASE_KEY: stackEnv.SUPABASE_ANON_KEY,
    KESTROVA_API_BASE_URL: stackEnv.API_BASE_URL,
  });
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: program.origin });
  const page = await context.newPage();
  const dialogs = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    dialog.accept();
  });
  await page.goto(program.address);
  return { program, context, page, dialogs };
}

async function signIn(page) {
  await page.getByRole("button", { name: "Skip" }).click();
  await page.getByPlaceholder("Email Address").fill(student.email);
  await page.getByPlaceholder("Password").fill(student.password);
  await page.getByRole("button", { name: "LOG IN" }).click();
}

// Waits (up to 10 s) for something the page did to reach the test.
async function until(condition) {
  for (let i = 0; i < 100 && !condition(); i++) await new Promise((resolve) => setTimeout(resolve, 100));
  assert.ok(condition(), "waited 10 s in vain");
}

const shoot = (page, name) => page.screenshot({ path: join(artifacts, `${name}.png`) });

test("the offer banner once, the coupons screen and the payment history", async () => {
  const { program, context, page, dialogs } = await openProgram();
  try {
    await signIn(page);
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
    await page.getByRole("button", { name: `Code: FEST${tag} COPY` }).click();
    await until(() => dialogs.length > 0);
    assert.equal(dialogs.at(-1), `Copied! Coupon code FEST${tag} copied to clipboard.`);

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
    await context.close();
    await program.stop();
  }
});

test("after a restart the newest offer shows once more", async () => {
  const { program, context, page } = await openProgram();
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
    await context.close();
    await program.stop();
  }
});
