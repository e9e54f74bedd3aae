// The connection dropping in the middle of a task, in Chromium through browser
// mode. The program reaches the devstack through a loopback proxy that the
// tests close and open again; the Razorpay sandbox's checkout is reached
// directly, so a payment goes through while the program is cut off.
//
// A payment made while the program cannot reach its backend is confirmed when
// the backend is back, when the program starts again, or, if it never comes
// back, by the provider's webhook; completions and watch time of a lesson
// played offline arrive once and in order; and what an earlier run left in
// the local store, broken or refused, never holds the program up.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, closeOfferBanner, openCourse, openProgram, signIn, until, useChromium } from "../e2e/program.mjs";
import { Proxy } from "../e2e/proxy.mjs";
import { createStudent, devstackProgramEnv, longVideo, quote, serviceRest, sql, stack, uniqueEmail } from "../e2e/stack.mjs";
import { mintToken } from "../devstack-realtime/devstack.js";

const artifacts = process.env.ARTIFACTS;
const proxy = new Proxy(new URL(stack.SUPABASE_URL));
let home;

const secretOf = (name) => readFileSync(join(stack.DEVSTACK_DATA_DIR, "secrets", name), "utf8").trim();
const sandboxAuth = () =>
  `Basic ${Buffer.from(`${secretOf("razorpay_key_id")}:${secretOf("razorpay_key_secret")}`).toString("base64")}`;
// The sandbox's webhook setting, as the merchant sets it in the provider's dashboard.
const configureWebhooks = (settings) =>
  fetch(`${stack.SUPABASE_URL}/v1/sandbox/webhook`, {
    method: "POST",
    headers: { Authorization: sandboxAuth(), "Content-Type": "application/json" },
    body: JSON.stringify(settings),
  }).then((response) => response.json());

useChromium();
before(async () => {
  home = mkdtempSync(join(tmpdir(), "kestrova-recovery-e2e-"));
  await proxy.up();
  // Until the last payment test, only the program can record a payment.
  await configureWebhooks({ enabled: false });
});
after(async () => {
  await configureWebhooks({ enabled: true, delayMs: 15000 });
  await proxy.down();
  rmSync(home, { recursive: true, force: true });
});

// The program of one student's computer: its own data folder, its backend behind the proxy.
const programOf = (name) =>
  openProgram({
    XDG_DATA_HOME: join(home, name),
    ...devstackProgramEnv(proxy.url),
    KESTROVA_RAZORPAY_CHECKOUT_URL: `${stack.SUPABASE_URL}/v1/checkout.js`,
  });
const localStoreOf = (name) => join(home, name, "com.tallowfen.kestrovalms", "local-storage.json");

const purchasesOf = (student) =>
  serviceRest(`purchases?user_id=eq.${student.id}&select=course_id,provider_payment_id,status`);

const confirming = "Payment received — we're confirming your access.";

// Pays for Modern Indian History in the sandbox's checkout with the program cut off.
async function payWhileCut(page) {
  await openCourse(page, "Modern Indian History");
  await page.getByRole("button", { name: "Buy Now" }).click();
  await page.getByText("Order Summary").waitFor({ timeout: 15000 });
  await page.getByRole("button", { name: "Pay ₹202.98" }).click();
  const sandbox = page.getByLabel("Razorpay sandbox checkout");
  await sandbox.waitFor({ timeout: 15000 });
  await proxy.down();
  await sandbox.getByRole("button", { name: "Pay" }).click();
  await page.getByText(confirming).waitFor({ timeout: 40000 });
}

test("a payment cut off from its verification is recorded when the connection is back", async () => {
  const student = await createStudent({ email: uniqueEmail("recovery-pay"), name: "Rhea Recovery" });
  const { page, dialogs, close } = await programOf("pay");
  try {
    await signIn(page, student);
    await payWhileCut(page);
    // The payment id to quote, a way to try again, and no second charge.
    await page.getByText(/^Payment ID: pay_\w+$/).waitFor();
    await page.getByRole("button", { name: /Try again|Confirming/ }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Pay ₹202.98" }).count(), 0);
    assert.deepEqual(dialogs, []);
    await page.screenshot({ path: join(artifacts, "checkout-confirming.png") });
    await checkAccessibility(page, "the checkout confirming a payment");
    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: join(artifacts, "checkout-confirming-800x600.png") });
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.deepEqual(await purchasesOf(student), []);

    await proxy.up(proxy.port);
    await until("the success question", () => dialogs.length > 0, 30000);
    assert.equal(dialogs[0], "🎉 Course purchased successfully! Start Learning?");
    await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });
    const rows = await purchasesOf(student);
    assert.equal(rows.length, 1);
    assert.equal(rows[0].course_id, "course-history-india");
  } finally {
    await proxy.up(proxy.port);
    await close();
  }
});

// A new student who paid while cut off, in a program closed since.
async function paidAndClosed(name, studentName) {
  const student = await createStudent({ email: uniqueEmail(`recovery-${name}`), name: studentName });
  const { page, close } = await programOf(name);
  try {
    await signIn(page, student);
    await payWhileCut(page);
  } finally {
    await close();
  }
  return student;
}

test("a payment kept while the program was closed is recorded when it starts again", async () => {
  const student = await paidAndClosed("restart", "Rohan Restart");
  await proxy.up(proxy.port);
  assert.deepEqual(await purchasesOf(student), []);
  const { page, close } = await programOf("restart");
  try {
    await until("the purchase", async () => (await purchasesOf(student)).length === 1, 30000);
    await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 20000 });
  } finally {
    await close();
  }
});

test("a payment whose program never comes back is recorded by the provider's webhook", async () => {
  await configureWebhooks({ enabled: true, delayMs: 0 });
  let student;
  try {
    student = await paidAndClosed("webhook", "Wren Webhook");
  } finally {
    await proxy.up(proxy.port);
    await configureWebhooks({ enabled: false });
  }
  await until("the purchase", async () => (await purchasesOf(student)).length === 1, 30000);
  const [row] = await purchasesOf(student);
  assert.equal(row.status, "success");
  assert.match(row.provider_payment_id, /^pay_/);
});

// A new student holding a course of their own (unpublished, so no other
// test's figures move) with a short and a forty-second video.
function studentWithCourse(student) {
  const course = `course-e2e-recovery-${Date.now()}`;
  const media = (file) => `${stack.SUPABASE_URL}/media/${file}`;
  sql(`insert into public.courses (id, title, description, price, is_published)
         values (${quote(course)}, 'Recovery Course', 'For the outage tests.', 0, false);
       insert into public.chapters (id, course_id, title, description, position, video_url, duration, is_demo)
         values (${quote(`${course}-1`)}, ${quote(course)}, 'Short Video', 'Four seconds.', 1, ${quote(media("intro.mp4"))}, 4, false),
                (${quote(`${course}-2`)}, ${quote(course)}, 'Long Video', 'Forty seconds.', 2, ${quote(media(longVideo()))}, 40, false);
       insert into public.purchases (user_id, course_id, amount, status, payment_method)
         values (${quote(student.id)}, ${quote(course)}, 0, 'success', 'free');`);
  return { course, chapters: [`${course}-1`, `${course}-2`] };
}

async function openPlayer(page, chapterTitle) {
  await page.getByRole("button", { name: "My Learning" }).click();
  await page.getByRole("button", { name: "Resume Learning" }).click();
  await page.getByRole("tab", { name: "Lessons" }).click();
  await page.getByRole("button", { name: chapterTitle }).click();
  await page.getByRole("button", { name: "Play Lesson" }).click();
  await page.getByRole("heading", { name: "Course Playlist" }).waitFor();
}

const progressOf = (student, chapter) =>
  sql(`select coalesce(string_agg(is_completed::text, ','), 'none') from public.chapter_progress
       where user_id = ${quote(student.id)} and chapter_id = ${quote(chapter)}`);

test("Mark Complete and unmark while cut off are stored in order when the connection is back", async () => {
  const student = await createStudent({ email: uniqueEmail("recovery-marks"), name: "Mira Marks" });
  const { chapters } = studentWithCourse(student);
  const { page, close } = await programOf("marks");
  try {
    await signIn(page, student);
    await openPlayer(page, "Short Video");
    await page.locator("video").hover();
    await proxy.down();
    await page.getByRole("button", { name: "Mark Complete" }).click();
    const kept = page.getByRole("button", { name: "Completed (not synced yet)" });
    await kept.waitFor();
    await page.screenshot({ path: join(artifacts, "player-completion-kept.png") });
    await kept.click(); // unmark: the question is answered with OK
    await page.getByRole("button", { name: "Mark Complete (not synced yet)" }).waitFor();
    assert.equal(progressOf(student, chapters[0]), "none");

    await proxy.up(proxy.port);
    await until("both changes stored", () => progressOf(student, chapters[0]) === "false", 40000);
    await page.locator("video").hover();
    await page.getByRole("button", { name: "Mark Complete", exact: true }).waitFor({ timeout: 15000 });
  } finally {
    await proxy.up(proxy.port);
    await close();
  }
});

// The student's analytics, as the service role reads them.
const watchedSeconds = (student) =>
  Number(
    sql(`set request.jwt.claim.role = 'service_role';
         select (public.get_student_analytics(${quote(student.id)}) ->> 'total_watch_time')::int`),
  );

test("watch time of a lesson played offline counts once when the connection is back", async () => {
  const student = await createStudent({ email: uniqueEmail("recovery-watch"), name: "Wes Watcher" });
  const { chapters } = studentWithCourse(student);
  const { page, close } = await programOf("watch");
  try {
    await signIn(page, student);
    await openPlayer(page, "Short Video");
    await page.locator(".cp-row", { hasText: "Long Video" }).click();
    await page.getByRole("button", { name: "Download for offline viewing" }).click();
    await page.getByText(/^Downloaded · .* on this computer$/).waitFor({ timeout: 60000 });
    const before = watchedSeconds(student);

    await proxy.down();
    await page.getByRole("button", { name: "Back" }).first().click();
    await page.getByRole("button", { name: "My Learning" }).click();
    await page.getByRole("button", { name: "Downloads" }).click();
    await page.getByRole("button", { name: "Play Long Video" }).click();
    await page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 14, null, {
      timeout: 40000,
    });
    await page.evaluate(() => document.querySelector("video").pause());
    const played = await page.evaluate(() => {
      const ranges = document.querySelector("video").played;
      let sum = 0;
      for (let i = 0; i < ranges.length; i++) sum += ranges.end(i) - ranges.start(i);
      return sum;
    });
    assert.equal(watchedSeconds(student), before);

    await proxy.up(proxy.port);
    await until("the seconds played", () => watchedSeconds(student) > before + played - 2, 40000);
    const counted = watchedSeconds(student) - before;
    assert.ok(Math.abs(counted - played) <= 2, `counted ${counted} s of ${played} s played`);

    // Another outage and restore: nothing is counted twice.
    await proxy.down();
    await page.waitForTimeout(3000);
    await proxy.up(proxy.port);
    await page.waitForTimeout(8000);
    assert.equal(watchedSeconds(student) - before, counted);

    // A save of more seconds than the clock allows is still refused.
    const forged = await fetch(`${stack.SUPABASE_URL}/rest/v1/rpc/record_watch_progress`, {
      method: "POST",
      headers: {
        apikey: stack.SUPABASE_ANON_KEY,
        Authorization: `Bearer ${mintToken({ sub: student.id })}`,
        "Content-Type": "application/json",
      },
      body: JSON.stringify({ p_chapter_id: chapters[1], p_seconds: 3600, p_position: null, p_save_id: "forged" }),
    });
    assert.equal(forged.status, 400);
    assert.equal(watchedSeconds(student) - before, counted);
  } finally {
    await proxy.up(proxy.port);
    await close();
  }
});

test("what an earlier run left behind, broken or refused, never holds the program up", async () => {
  const student = await createStudent({ email: uniqueEmail("recovery-leftovers"), name: "Lena Leftovers" });
  const { course, chapters } = studentWithCourse(student);
  let { page, close } = await programOf("leftovers");
  try {
    await signIn(page, student);
  } finally {
    await close();
  }
  // A thousand marks, the last of each chapter deciding; some for a chapter
  // that does not exist. A verification of an order nobody made, and one that
  // is not a verification at all.
  const marks = [];
  for (let i = 0; i < 1000; i++) {
    const chapter = i % 10 === 9 ? `${course}-gone` : chapters[i % 2];
    marks.push({ user_id: student.id, course_id: course, chapter_id: chapter, is_completed: i % 4 < 2 });
  }
  const file = localStoreOf("leftovers");
  const items = JSON.parse(readFileSync(file, "utf8"));
  items["progress-outbox"] = JSON.stringify({ state: { queued: marks }, version: 0 });
  items["pending-verifications"] = JSON.stringify({
    state: {
      pending: [
        { razorpay_payment_id: 7 },
        {
          razorpay_payment_id: "pay_Nobody00000000", razorpay_order_id: "order_Nobody0000000",
          razorpay_signature: "0".repeat(64), userId: student.id, userEmail: student.email, userName: null,
          courseId: "course-history-india", amount: "202.98", couponCode: null,
        },
      ],
    },
    version: 0,
  });
  writeFileSync(file, JSON.stringify(items));

  ({ page, close } = await programOf("leftovers"));
  try {
    // The screen is there while the thousand go out.
    await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 20000 });
    await closeOfferBanner(page);
    await page.getByRole("button", { name: "My Learning" }).click();
    await page.getByRole("button", { name: "Resume Learning" }).waitFor({ timeout: 15000 });
    const left = () => JSON.parse(readFileSync(file, "utf8"));
    await until(
      "the kept changes sent",
      () => {
        const store = left();
        return (
          JSON.parse(store["progress-outbox"]).state.queued.length === 0 &&
          JSON.parse(store["pending-verifications"]).state.pending.length === 0
        );
      },
      120000,
    );
    // The last mark of the first chapter (i = 998, 998 % 4 = 2) clears it;
    // that of the second (i = 997, 997 % 4 = 1) completes it.
    assert.equal(progressOf(student, chapters[0]), "false");
    assert.equal(progressOf(student, chapters[1]), "true");
    // Only the free enrolment: the made-up verification bought nothing.
    assert.deepEqual(await purchasesOf(student), [{ course_id: course, provider_payment_id: null, status: "success" }]);
  } finally {
    await close();
  }
});
