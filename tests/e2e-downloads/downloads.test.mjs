// A student downloads a plain video, an HLS stream and a longer video, the
// backend goes away, and the downloads still play from this computer; the
// Downloads tab lists them with their sizes. Chromium through browser mode.
// The program reaches the devstack through a loopback proxy: closing it is
// the devstack going away for this program (the shared stack keeps serving
// the other tests). The long video comes through a slowed proxy, so its
// progress bar can be seen.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, openProgram, signIn, useChromium } from "../e2e/program.mjs";
import { Proxy } from "../e2e/proxy.mjs";
import { createStudent, devstackProgramEnv, longVideo, quote, sql, stack, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const stackUrl = new URL(stack.SUPABASE_URL);

// A new student holding a purchase of a course of their own (unpublished, so
// no other test's figures move): the seeded plain video, the seeded stream
// and the long video behind the slow proxy.
async function makeStudent(slow) {
  const student = await createStudent({ email: uniqueEmail("downloads"), name: "Dev Downloader" });
  const course = `course-e2e-downloads-${Date.now()}`;
  const c = (n) => `${course}-ch${n}`;
  const media = (base, file) => `${base}/media/${file}`;
  sql(`insert into public.courses (id, title, description, price, is_published)
         values (${quote(course)}, 'Offline Course', 'For the download tests.', 0, false);
       insert into public.chapters (id, course_id, title, description, position, video_url, duration, is_demo)
         values (${quote(c(1))}, ${quote(course)}, 'Plain Video', 'An MP4 file.', 1, ${quote(media(stack.SUPABASE_URL, "intro.mp4"))}, 4, false),
                (${quote(c(2))}, ${quote(course)}, 'Streamed Video', 'An HLS stream.', 2, ${quote(media(stack.SUPABASE_URL, "hls/intro.m3u8"))}, 4, false),
                (${quote(c(3))}, ${quote(course)}, 'Long Video', 'Forty seconds.', 3, ${quote(media(slow.url, longVideo()))}, 40, false);
       insert into public.purchases (user_id, course_id, amount, status, payment_method)
         values (${quote(student.id)}, ${quote(course)}, 0, 'success', 'free');`);
  return student;
}

const backend = new Proxy(stackUrl);
const slow = new Proxy(stackUrl, 24 * 1024);
let home;
useChromium();
before(async () => {
  home = mkdtempSync(join(tmpdir(), "kestrova-downloads-e2e-"));
  await backend.up();
  await slow.up();
});
after(async () => {
  await backend.down().catch(() => {});
  await slow.down().catch(() => {});
  rmSync(home, { recursive: true, force: true });
});

async function download(page, row) {
  await page.locator(".cp-row", { hasText: row }).click();
  await page.getByRole("button", { name: "Download for offline viewing" }).click();
}

// The video element's clock moves: it is playing.
async function expectPlaying(page) {
  const video = page.locator("video");
  await video.waitFor({ timeout: 15000 });
  await page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 1, null, {
    timeout: 20000,
  });
}

async function shoot(page, name) {
  await page.waitForTimeout(400); // transitions settle
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
}

async function setDark(page, dark) {
  const toggle = page.getByRole("switch", { name: "Dark Mode" });
  if ((await toggle.getAttribute("aria-checked")) !== String(dark)) await toggle.click();
}

test("downloaded lessons play with the backend gone, and the Downloads tab lists them", async () => {
  const student = await makeStudent(slow);
  const { page, close } = await openProgram({ XDG_DATA_HOME: join(home, "data"), ...devstackProgramEnv(backend.url) });
  try {
    await signIn(page, student);

    // To the player through my courses and the course's lessons.
    await page.getByRole("button", { name: "My Learning" }).click();
    await page.getByRole("button", { name: "Resume Learning" }).click();
    await page.getByRole("tab", { name: "Lessons" }).click();
    await page.getByRole("button", { name: "Plain Video" }).click();
    await page.getByRole("button", { name: "Play Lesson" }).click();
    await page.getByRole("heading", { name: "Course Playlist" }).waitFor();

    const done = page.getByText(/^Downloaded · .* on this computer$/);
    await download(page, "Plain Video");
    await done.waitFor({ timeout: 20000 });
    await download(page, "Streamed Video");
    await done.waitFor({ timeout: 20000 });

    // The slow one shows its progress: percentage, size of total and speed.
    await download(page, "Long Video");
    const bar = page.getByRole("progressbar", { name: "Download progress" });
    await bar.waitFor({ timeout: 10000 });
    await page.locator(".cp-dl-figures", { hasText: /\d+% · .* of .* · .*\/s/ }).waitFor({ timeout: 10000 });
    await shoot(page, "player-download-progress-light");
    // The player's buttons fade with its controls; with the focus on one they stay.
    await page.locator(".cp-complete").focus();
    await checkAccessibility(page, "the player while a lesson downloads");
    await page.setViewportSize({ width: 800, height: 600 });
    await shoot(page, "player-download-progress-800x600");
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
    await shoot(page, "player-download-progress-dark");
    await done.waitFor({ timeout: 60000 });
    await page.getByRole("button", { name: "Switch to Light Mode" }).click();

    // The devstack goes away.
    await backend.down();
    await slow.down();

    await page.getByRole("button", { name: "Back" }).first().click();
    await page.getByRole("button", { name: "My Learning" }).click();
    await page.getByRole("button", { name: "Downloads" }).click();
    const rows = page.locator(".dl-row");
    await rows.first().waitFor();
    assert.equal(await rows.count(), 3);
    const metas = await page.locator(".dl-meta").allTextContents();
    for (const meta of metas) assert.match(meta, /^(Video|Stream) · [\d.]+ (KB|MB) · Ready to watch offline$/);
    assert.match(await page.locator(".dl-summary").textContent(), /3 lessons · [\d.]+ (KB|MB) on this computer/);
    await shoot(page, "downloads-tab-light");
    await checkAccessibility(page, "the Downloads tab");
    await page.setViewportSize({ width: 800, height: 600 });
    await shoot(page, "downloads-tab-800x600");
    await page.setViewportSize({ width: 1280, height: 800 });
    await setDark(page, true);
    await shoot(page, "downloads-tab-dark");
    await checkAccessibility(page, "the Downloads tab, dark");
    await setDark(page, false);

    // Both play from this computer: the loopback server's token address.
    const fromDisk = /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\//;
    await page.getByRole("button", { name: "Play Plain Video" }).click();
    await expectPlaying(page);
    assert.match(await page.evaluate(() => document.querySelector("video").currentSrc), fromDisk);
    await shoot(page, "offline-plain-video");

    await page.getByRole("button", { name: "Back" }).first().click();
    await page.getByRole("button", { name: "Downloads" }).click();
    await page.getByRole("button", { name: "Play Streamed Video" }).click();
    await expectPlaying(page);
    const fetched = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name));
    assert.ok(
      fetched.some((name) => fromDisk.test(name) && name.endsWith("/index.m3u8")),
      `the stream's playlist came from the loopback server: ${fetched.join(", ")}`,
    );
    assert.ok(fetched.some((name) => fromDisk.test(name) && name.endsWith(".ts")));
    await shoot(page, "offline-stream");

    // Logging out asks what becomes of the downloads; kept, they stay on disk.
    await page.getByRole("button", { name: "Back" }).first().click();
    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByRole("dialog", { name: "Keep your downloaded lessons?" }).waitFor();
    await shoot(page, "logout-question");
    await checkAccessibility(page, "the Log Out question");
    await page.getByRole("button", { name: "Keep and log out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor({ timeout: 20000 });
  } finally {
    await close();
  }
});
