// A student works through a course in Chromium through browser mode, against
// the devstack: the plain video and the HLS stream play, reaching their ends
// completes their chapters once, a chapter of a course not bought is locked,
// the PDF notes open in the viewer, a long video resumes where it was left,
// and the analytics count the seconds played.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, closeOfferBanner, logIn, openProgram, until, useChromium } from "../e2e/program.mjs";
import { devstackProgramEnv } from "../e2e/stack.mjs";
import { accessToken, makeLearner, progressRows, totalWatchTime } from "./fixture.mjs";

const artifacts = process.env.ARTIFACTS;
const lockedText = "This content is locked. Please purchase the course to access it.";

let close, page, dialogs, learner;

useChromium();
before(async () => {
  learner = await makeLearner("player");
  const routes = [
    ...learner.chapters.map((chapterId, i) => ({
      label: `chapter ${i + 1}`,
      path: "/chapterplayer",
      state: { courseId: learner.course, chapterId, courseTitle: "Player Test Course" },
    })),
    { label: "mechanics", path: "/chapterplayer", state: { courseId: "course-physics-mechanics", chapterId: "ch-mech-1" } },
  ];
  // The program is the launcher here (KESTROVA_BIN), with buttons for the routes.
  ({ page, dialogs, close } = await openProgram({
    ...devstackProgramEnv(),
    KESTROVA_E2E_ROUTES: JSON.stringify(routes),
  }));
  await logIn(page, learner);
  await page.getByRole("button", { name: "e2e: chapter 1" }).waitFor({ timeout: 15000 });
  await closeOfferBanner(page);
  learner.playedSince = Date.now();
});

after(() => close?.());

const open = (label) => page.getByRole("button", { name: `e2e: ${label}`, exact: true }).click();
const video = () =>
  page.evaluate(() => {
    const v = document.querySelector(".cp-media video");
    return v && { time: v.currentTime, duration: v.duration, ended: v.ended, error: v.error?.code ?? null };
  });
// Screenshots without the test's own launcher buttons, with the player's
// controls and the lesson's buttons showing.
async function shoot(name) {
  await page.addStyleTag({ content: ".e2e-launcher{display:none!important}" });
  await page.mouse.move(900, 300);
  await page.mouse.move(910, 310);
  await page.waitForTimeout(350);
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
  await page.addStyleTag({ content: ".e2e-launcher{display:flex!important}" });
}

test("the plain video plays to its end and completes its chapter once", async () => {
  const before = await totalWatchTime(await accessToken(learner), learner.userId);
  assert.equal(before, 0);
  await open("chapter 1");
  await page.getByRole("heading", { name: "Plain Video" }).first().waitFor();
  const first = await until("playback", async () => {
    const v = await video();
    return v && v.time > 0.5 && v;
  });
  assert.equal(first.error, null);
  await until("a later time", async () => (await video()).time > first.time + 0.5);
  // The watermark names the student, over the video and under the buttons.
  await page.getByText("9123456780 @Meera").waitFor();
  await shoot("player-light");
  await checkAccessibility(page, "chapter player");
  await until("the completion", () => progressRows(learner.userId, learner.chapters[0])[0]?.is_completed);
  await page.getByText("Chapter Completed").waitFor();
  await page.waitForTimeout(1500);
  const rows = progressRows(learner.userId, learner.chapters[0]);
  assert.equal(rows.length, 1);
  assert.equal(rows[0].is_completed, true);
});

test("the HLS stream plays and passing 90 % writes one progress row", async () => {
  await open("chapter 2");
  await page.getByRole("heading", { name: "Streamed Video" }).first().waitFor();
  const first = await until("stream playback", async () => {
    const v = await video();
    return v && v.time > 0.5 && v;
  });
  await until("a later time", async () => (await video()).time > first.time + 0.5);
  // Past the mark and held there, short of the end: the end's own completion
  // cannot stand in for it.
  await page.evaluate(() => {
    const v = document.querySelector(".cp-media video");
    v.pause();
    v.currentTime = v.duration * 0.93;
  });
  await until("the completion", () => progressRows(learner.userId, learner.chapters[1])[0]?.is_completed);
  const held = await video();
  assert.ok(!held.ended && held.time < held.duration, `completed at ${held.time} of ${held.duration} s`);
  await page.waitForTimeout(1500);
  assert.equal(progressRows(learner.userId, learner.chapters[1]).length, 1);
  await page.getByText("2/3 lessons completed").waitFor();
});

test("a chapter of a course not bought shows the lock alert", async () => {
  await open("mechanics");
  await page.getByText("Course Playlist").waitFor();
  const locked = page.locator(".cp-chapter-row", { hasText: "Work, Energy and Power" });
  await locked.waitFor();
  dialogs.length = 0;
  await locked.click();
  await until("the alert", async () => dialogs.length > 0, 5000);
  assert.deepEqual(dialogs, [lockedText]);
  assert.equal(await page.locator(".cp-chapter-row.current", { hasText: "Introduction to Motion" }).count(), 1);
});

test("the PDF notes open in the viewer", async () => {
  await open("chapter 1");
  await page.getByRole("button", { name: "View Chapter Notes" }).click();
  await page.waitForURL(/\/attachmentviewer$/);
  const frame = page.locator("iframe.av-frame");
  // The backend hands out the file's address signed for this student.
  assert.match(await frame.getAttribute("src"), /\/media\/notes\.pdf(\?|$)/);
  assert.equal(await frame.getAttribute("title"), "Chapter Notes");
  await page.locator(".av-veil").waitFor({ state: "detached", timeout: 15000 });
  await page.addStyleTag({ content: ".e2e-launcher{display:none!important}" });
  await page.waitForTimeout(1500); // the PDF viewer draws its pages after loading
  await page.screenshot({ path: join(artifacts, "viewer-light.png") });
  await checkAccessibility(page, "attachment viewer");
  await page.getByRole("button", { name: "Back" }).click();
  await page.getByText("Course Playlist").waitFor();
  await page.addStyleTag({ content: ".e2e-launcher{display:flex!important}" });
});

test("a long video left part way resumes near the saved second", async () => {
  await open("chapter 3");
  await page.getByRole("heading", { name: "Long Video" }).first().waitFor();
  await until("eight seconds played", async () => (await video())?.time > 8, 20000);
  // Leaving the chapter saves its position.
  await open("chapter 1");
  await page.getByRole("heading", { name: "Plain Video" }).first().waitFor();
  const saved = await until("the saved position", () => {
    // Time updates come four times a second, so the last one may be a little behind.
    const row = progressRows(learner.userId, learner.chapters[2])[0];
    return row && row.last_position_seconds >= 7 && row.last_position_seconds;
  });
  await open("chapter 3");
  await page.getByText(/^Resumed at 0:\d\d$/).waitFor();
  const resumed = await until("the resumed playback", async () => {
    const v = await video();
    return v && v.time >= saved - 1 && v.time;
  });
  assert.ok(resumed < saved + 5, `resumed at ${resumed}, saved ${saved}`);
  await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
  await page.waitForTimeout(300);
  await shoot("player-dark");
  await checkAccessibility(page, "chapter player, dark");
  await page.getByRole("button", { name: "Start over" }).click();
  await until("the start", async () => (await video()).time < 3);
  await page.getByRole("button", { name: "Switch to Light Mode" }).click();
});

test("the analytics count about the seconds played", async () => {
  // Leaving the player saves what was played last.
  await page.getByRole("button", { name: "Back" }).click();
  await page.waitForTimeout(1500);
  const token = await accessToken(learner);
  const total = await until("saved watch time", async () => {
    const seconds = await totalWatchTime(token, learner.userId);
    return seconds >= 14 && seconds;
  });
  // At least both short videos and eight seconds of the long one; never more
  // than the time the tests took.
  const wall = (Date.now() - learner.playedSince) / 1000;
  assert.ok(total <= wall + 5, `watch time ${total} s in ${wall} s`);
});
