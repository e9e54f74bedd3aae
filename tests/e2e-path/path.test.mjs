// A student's first hour, through every door, in Chromium through browser
// mode against the devstack and its Razorpay sandbox: buys a priced course,
// starts learning from the question after the payment, comes back to the same
// lesson at the same second from the course page, from My Learning and from
// the dashboard, finishes the course and finds the certificate.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, nextDialog, openCourse, openProgram, signIn, until, useChromium } from "../e2e/program.mjs";
import { createStudent, devstackProgramEnv, longVideo, quote, serviceRest, sql, stack, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const tag = Date.now().toString(36);
const course = `course-e2e-path-${tag}`;
const title = `Path Course ${tag}`;

let close, page, dialogs, student;
useChromium();
before(async () => {
  student = await createStudent({ email: uniqueEmail("path-e2e"), name: "Path Walker" });
  const media = (file) => `${stack.SUPABASE_URL}/media/${file}`;
  // A chapter of two lessons (the first forty seconds long, so it can be left
  // part way and resumed) and a chapter with a short video of its own.
  sql(
    `insert into public.courses (id, title, description, price, is_published, video_subject)
       values (${quote(course)}, ${quote(title)}, 'Walks the learning path.', 149, true, 'Physics');
     insert into public.chapters (id, course_id, title, description, position, video_url, duration, is_demo)
       values (${quote(course + "-ch1")}, ${quote(course)}, 'First Steps', 'Two lessons.', 1, null, null, false),
              (${quote(course + "-ch2")}, ${quote(course)}, 'Last Steps', 'A short video.', 2, ${quote(media("intro.mp4"))}, 4, false);
     insert into public.lessons (id, chapter_id, title, video_url, duration, position, is_free)
       values (${quote(course + "-l1")}, ${quote(course + "-ch1")}, 'Long Lesson', ${quote(media(longVideo()))}, 40, 1, false),
              (${quote(course + "-l2")}, ${quote(course + "-ch1")}, 'Short Lesson', ${quote(media("intro.mp4"))}, 4, 2, false);`,
  );
  ({ page, dialogs, close } = await openProgram({
    ...devstackProgramEnv(),
    KESTROVA_RAZORPAY_CHECKOUT_URL: `${stack.SUPABASE_URL}/v1/checkout.js`,
  }));
});
after(async () => {
  await close?.();
  // The course goes with its purchases, progress and certificate.
  await serviceRest(`courses?id=eq.${course}`, { method: "DELETE" });
});

const video = () =>
  page.evaluate(() => {
    const v = document.querySelector(".cp-media video");
    return v && { time: v.currentTime, error: v.error?.code ?? null };
  });

// The player shows the long lesson and plays it past `second`.
async function playsLongLessonPast(second) {
  await page.waitForURL(/\/chapterplayer$/, { timeout: 15000 });
  await page.locator(".cp-heading", { hasText: "Long Lesson" }).waitFor({ timeout: 15000 });
  await page.locator(".ph-subtitle", { hasText: title }).waitFor();
  return until(`playback past ${second} s`, async () => {
    const v = await video();
    assert.equal(v?.error ?? null, null);
    return v && v.time > second && v.time;
  }, 30000);
}

// From the course page's main button back into the lesson where it was left.
async function resumesFromDetails(left) {
  await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });
  await page.getByRole("button", { name: "Resume Learning" }).click();
  await page.getByText(/^Resumed at 0:\d\d$/).waitFor({ timeout: 15000 });
  const at = await playsLongLessonPast(left - 2);
  assert.ok(at < left + 6, `resumed at ${at}, left at ${left}`);
  return at;
}

async function shoot(name) {
  await page.mouse.move(900, 300);
  await page.mouse.move(910, 310);
  await page.waitForTimeout(350);
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
}

let left;

test("bought through the checkout, Start Learning leads to a playing lesson", async () => {
  await signIn(page, student);
  await openCourse(page, title);
  await page.getByRole("button", { name: "Buy Now" }).click();
  await page.waitForURL(/\/purchase$/);
  const pay = page.getByRole("button", { name: /^Pay ₹/ });
  await pay.waitFor({ timeout: 15000 });
  await pay.click();
  const sandbox = page.getByLabel("Razorpay sandbox checkout");
  await sandbox.waitFor({ timeout: 15000 });
  const question = await nextDialog(dialogs, () => sandbox.getByRole("button", { name: "Pay" }).click());
  assert.equal(question, "🎉 Course purchased successfully! Start Learning?");
  // The question leads to the course page, whose main button starts the course.
  await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });
  await page.getByRole("button", { name: "Resume Learning" }).click();
  left = await playsLongLessonPast(9);
  await shoot("path-player-1280");
  // The player's buttons fade with its controls; with the focus on one they stay.
  await page.locator(".cp-complete").focus();
  await checkAccessibility(page, "player opened with the course alone");
});

test("back on the course page, Resume Learning returns to the same second", async () => {
  await page.getByRole("button", { name: "Back" }).click();
  left = await resumesFromDetails(left);
  await shoot("path-resumed-1280");
});

test("My Learning and the dashboard's card lead to the same lesson and second", async () => {
  await page.getByRole("button", { name: "Back" }).click();
  await page.waitForURL(/\/coursedetails$/);
  await page.getByRole("button", { name: "My Learning" }).click();
  await page.locator(".mc-card", { hasText: title }).getByRole("button", { name: "Resume Learning" }).click();
  left = await resumesFromDetails(left);

  await page.getByRole("button", { name: "Back" }).click();
  await page.waitForURL(/\/coursedetails$/);
  await page.getByRole("button", { name: "Dashboard" }).click();
  await page.getByRole("heading", { name: "Continue Learning" }).waitFor({ timeout: 15000 });
  await page.setViewportSize({ width: 800, height: 600 });
  await page.screenshot({ path: join(artifacts, "path-dashboard-800.png") });
  // The student's only course is the large card of Continue Learning.
  await page.getByRole("button", { name: "Resume Learning" }).first().click();
  left = await resumesFromDetails(left);
  await shoot("path-resumed-800");
  await page.setViewportSize({ width: 1280, height: 800 });
});

test("completing every chapter earns the certificate", async () => {
  const markComplete = async () => {
    await page.mouse.move(900, 300);
    await page.mouse.move(910, 310);
    await page.getByRole("button", { name: "Mark Complete" }).click();
    await page.getByText("Chapter Completed").first().waitFor();
  };
  await markComplete(); // the long lesson's chapter
  await page.locator(".cp-chapter-row", { hasText: "Last Steps" }).click();
  await page.locator(".cp-heading", { hasText: "Last Steps" }).waitFor();
  await until("the last chapter completed", async () => (await page.getByText("2/2 lessons completed").count()) > 0, 20000);
  await until("the certificate", async () =>
    (await serviceRest(`certificates?select=id&user_id=eq.${student.id}&course_id=eq.${course}`)).length === 1);
  await page.getByRole("button", { name: "Back" }).click();
  await page.getByRole("button", { name: "Certificates" }).click();
  await page.locator(".certs-title", { hasText: title }).waitFor({ timeout: 15000 });
  await page.screenshot({ path: join(artifacts, "path-certificate-1280.png") });
});
