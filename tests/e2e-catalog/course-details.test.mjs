// One course as the demo student sees it, in Chromium through browser mode
// against the devstack: open it from the catalogue, switch every tab, write a
// review, share it, and enrol in a free course through the purchase route.
// Screenshots of every tab in both themes at the window's two sizes.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import * as e2e from "../e2e/program.mjs";
import { demoStudent, devstackProgramEnv } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-details-e2e-"));
const programEnv = { XDG_DATA_HOME: join(home, "data"), ...devstackProgramEnv() };
const tabs = ["About", "Lessons", "Attachments", "Live", "Reviews"];

let close;
let page;
let dialogs;
e2e.useChromium();
before(async () => {
  ({ page, dialogs, close } = await e2e.openProgram(programEnv, {
    permissions: ["clipboard-read", "clipboard-write"],
  }));
});
after(async () => {
  await close?.();
  rmSync(home, { recursive: true, force: true });
});

async function accessible(where) {
  await e2e.checkAccessibility(page, where);
}

const nextDialog = (action) => e2e.nextDialog(dialogs, action);

async function setDark(dark) {
  const isDark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
  if (isDark === dark) return;
  await page.getByRole("button", { name: dark ? "Switch to Dark Mode" : "Switch to Light Mode" }).click();
  await page.waitForFunction((d) => document.documentElement.classList.contains("dark") === d, dark);
}

// Every tab of the open course, light and dark, at both window sizes.
async function shootTabs(name) {
  for (const dark of [false, true]) {
    await setDark(dark);
    for (const [width, height] of [[1280, 800], [800, 600]]) {
      await page.setViewportSize({ width, height });
      for (const tab of tabs) {
        await page.getByRole("tab", { name: tab }).click();
        await page.waitForTimeout(350); // pictures and transitions settle
        await page.screenshot({
          path: join(artifacts, `details-${name}-${tab.toLowerCase()}-${dark ? "dark" : "light"}-${width}.png`),
        });
      }
    }
  }
  await setDark(false);
  await page.setViewportSize({ width: 1280, height: 800 });
}

const openCourse = (title) => e2e.openCourse(page, title);

test("the demo student reads a course, reviews it, shares it and enrols in a free one", async () => {
  await e2e.signIn(page, demoStudent);

  // A course the student holds: progress, lessons to play, a live class.
  await openCourse("Mechanics for Class 12");
  await page.getByText("Resume Learning").waitFor();
  await page.getByText("Your Progress").waitFor();
  assert.equal(await page.locator(".cd-main-action").isVisible(), true);

  await page.getByRole("tab", { name: "Lessons" }).click();
  await page.getByRole("button", { name: /^Introduction to Motion/ }).click();
  await page.getByRole("button", { name: "Play Chapter Video" }).waitFor();
  await page.getByText("distance and displacement").first().waitFor();
  await page.getByRole("tab", { name: "Attachments" }).click();
  await page.locator(".cd-attachment-title").first().waitFor();
  assert.deepEqual(await page.locator(".cd-attachment-title").allTextContents(), [
    "Chapter Notes",
    "Practice Worksheet",
    "Demonstration Video",
  ]);
  await page.getByRole("tab", { name: "Live" }).click();
  await page.getByText("Live: Doubt Clearing Session").waitFor();
  await page.getByText("Scheduled", { exact: true }).waitFor();
  await page.getByRole("tab", { name: "Reviews" }).click();
  await page.getByText("You have already submitted a review for this course. Thank you!").waitFor();
  await accessible("course details");
  assert.equal(await page.locator("img:not([src])").count(), 0);
  await shootTabs("enrolled");

  // A course the student holds but has not reviewed: the review lands and
  // the rating follows (5 from another student and this 4 make 4.5).
  await openCourse("Organic Chemistry Essentials");
  await page.getByRole("tab", { name: "Reviews" }).click();
  await page.getByRole("heading", { name: "Write a Review" }).waitFor();
  await page.getByRole("radio", { name: "4 stars" }).click();
  await page.getByPlaceholder("Write your review here...").fill("Mechanisms finally make sense.");
  const thanks = await nextDialog(() => page.getByRole("button", { name: "Submit Review" }).click());
  assert.equal(thanks, "Thank you for your review!");
  await page.getByText("You have already submitted a review for this course. Thank you!").waitFor();
  await page.getByText("Mechanisms finally make sense.").waitFor();
  await page.locator(".cd-rating-value", { hasText: "4.5" }).waitFor();
  assert.equal(await page.locator(".cd-rating-count").textContent(), "(2)");

  // A free course the student does not hold.
  await openCourse("Everyday English Vocabulary");
  await page.locator(".cd-fee-value", { hasText: "Free" }).waitFor();
  const copied = await nextDialog(() => page.getByRole("button", { name: "Share" }).click());
  assert.equal(copied, "Link copied to clipboard!");
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(link, /\/course\/course-english-vocabulary$/);
  await accessible("course details, not enrolled");
  await shootTabs("free");

  // At the window's first size the main action is in view without scrolling.
  await page.setViewportSize({ width: 800, height: 600 });
  const action = page.getByRole("button", { name: "Enroll Now" });
  const box = await action.boundingBox();
  assert.ok(box && box.y + box.height <= 600, `the main action sits at ${JSON.stringify(box)}`);
  await page.setViewportSize({ width: 1280, height: 800 });

  await action.click();
  await page.waitForURL(/\/purchase$/);
  // The checkout enrols the student in the free course and, asked whether to
  // start learning, returns to the course.
  await page.getByRole("button", { name: "Enroll for Free" }).click();
  await page.waitForURL(/\/coursedetails$/, { timeout: 15000 });
  await page.getByText("Resume Learning").waitFor({ timeout: 15000 });
  assert.ok(dialogs.includes("🎉 Enrolled successfully! Start Learning?"), dialogs.join(" | "));
});
