// A student downloads a plain video, an HLS stream and a longer video, the
// backend goes away, and the downloads still play from this computer; the
// Downloads tab lists them with their sizes. Chromium through browser mode.
// The program reaches the devstack through a loopback proxy: closing it is
// the devstack going away for this program (the shared stack keeps serving
// the other tests). The long video comes through a slowed proxy, so its
// progress bar can be seen.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import * as program from "../e2e/program.mjs";
import { readStackEnv } from "../e2e-learning/fixture.mjs";
import { Proxy } from "./proxy.mjs";

const { checkAccessibility, launchChromium, programs, startBrowserMode } = program;
const artifacts = process.env.ARTIFACTS;
const stack = readStackEnv(process.env.KESTROVA_DEVSTACK_ENV);
const stackUrl = new URL(stack.SUPABASE_URL);

function sql(text) {
  return execFileSync("psql", [stack.DEVSTACK_DB_URL, "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-c", text], {
    encoding: "utf8",
  }).trim();
}
const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

// Forty seconds of video, large enough to watch its download move.
function longVideo() {
  const file = join(stack.DEVSTACK_DATA_DIR, "media", "e2e-long.mp4");
  if (!existsSync(file)) {
    execFileSync("ffmpeg", [
      "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=24:duration=40",
      "-f", "lavfi", "-i", "sine=frequency=520:duration=40",
      "-c:v", "libx264", "-preset", "veryfast", "-g", "48", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart", file,
    ]);
  }
  return "e2e-long.mp4";
}

// A new student holding a purchase of a course of their own (unpublished, so
// no other test's figures move): the seeded plain video, the seeded stream
// and the long video behind the slow proxy.
async function makeStudent(slow) {
  const email = `downloads-${Date.now()}@example.test`;
  const password = "Str0ng-pass!";
  const response = await fetch(`${stack.SUPABASE_URL}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: stack.SUPABASE_ANON_KEY, "content-type": "application/json" },
    body: JSON.stringify({ email, password, data: { name: "Dev Downloader", role: "student" } }),
  });
  const body = await response.json();
  assert.ok(response.ok, JSON.stringify(body));
  const userId = body.user?.id ?? body.id;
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
         values (${quote(userId)}, ${quote(course)}, 0, 'success', 'free');`);
  return { email, password };
}

const backend = new Proxy(stackUrl);
const slow = new Proxy(stackUrl, 24 * 1024);
let browser;
let home;
before(async () => {
  browser = await launchChromium();
  mkdirSync(artifacts, { recursive: true });
  home = mkdtempSync(join(tmpdir(), "kestrova-downloads-e2e-"));
  await backend.up();
  await slow.up();
});
after(async () => {
  await browser?.close();
  await backend.down().catch(() => {});
  await slow.down().catch(() => {});
  rmSync(home, { recursive: true, force: true });
});

async function signIn(page, student) {
  const skip = page.getByRole("button", { name: "Skip" });
  const login = page.getByRole("button", { name: "LOG IN" });
  await Promise.race([skip.waitFor(), login.waitFor()]);
  if (await skip.isVisible()) await skip.click();
  await page.getByPlaceholder("Email Address").fill(student.email);
  await page.getByPlaceholder("Password").fill(student.password);
  await page.getByRole("button", { name: "LOG IN" }).click();
  await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
  await program.closeOfferBanner?.(page);
}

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
  const run = await startBrowserMode(programs.real, {
    XDG_DATA_HOME: join(home, "data"),
    KESTROVA_SUPABASE_URL: backend.url,
    KESTROVA_SUPABASE_KEY: stack.SUPABASE_ANON_KEY,
    KESTROVA_API_BASE_URL: `${backend.url}/api/`,
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on("dialog", (dialog) => dialog.accept());
  try {
    await page.goto(run.address);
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
    await page.close();
    await run.stop();
  }
});
