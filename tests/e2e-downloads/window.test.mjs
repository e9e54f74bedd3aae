// The real window under Xvfb: a lesson kept on this computer plays in
// WebKitGTK from the program's loopback server after the backend has gone.
// The lesson's network address leads nowhere, so only the kept copy can play;
// that it plays is read from the watch-time journal the player keeps in the
// local store while saves cannot be sent.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { test } from "node:test";
import { until } from "../e2e/program.mjs";
import { Proxy } from "../e2e/proxy.mjs";
import { createStudent, longVideo, quote, sql, stack, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const launcher = process.env.KESTROVA_LAUNCHER;

test("a downloaded lesson plays in the real window with the backend gone", async () => {
  const { id: userId, email, password } = await createStudent({
    email: uniqueEmail("downloads-window"),
    name: "Win Watcher",
  });
  const course = `course-e2e-window-${Date.now()}`;
  const chapter = `${course}-ch1`;
  const deadAddress = "http://127.0.0.1:9/media/e2e-long.mp4";
  sql(`insert into public.courses (id, title, description, price, is_published)
         values (${quote(course)}, 'Window Course', 'For the window test.', 0, false);
       insert into public.chapters (id, course_id, title, position, video_url, duration, is_demo)
         values (${quote(chapter)}, ${quote(course)}, 'Kept Video', 1, ${quote(deadAddress)}, 40, false);
       insert into public.purchases (user_id, course_id, amount, status, payment_method)
         values (${quote(userId)}, ${quote(course)}, 0, 'success', 'free');`);

  // The download as the store leaves a finished one.
  const home = mkdtempSync(join(tmpdir(), "kestrova-downloads-window-"));
  const dataDir = join(home, "data", "com.tallowfen.kestrovalms");
  const folder = join(dataDir, "downloads", userId, course, `chapter-${chapter}`);
  mkdirSync(folder, { recursive: true });
  copyFileSync(join(stack.DEVSTACK_DATA_DIR, "media", longVideo()), join(folder, "video.mp4"));
  const size = statSync(join(folder, "video.mp4")).size;
  writeFileSync(
    join(folder, "entry.json"),
    JSON.stringify({
      version: 1,
      item: { courseId: course, courseTitle: "Window Course", chapterId: chapter, lessonId: null,
              title: "Kept Video", source: deadAddress, free: false, accessEnds: null },
      stream: false, complete: true, total: size, playFile: "video.mp4",
      files: [{ name: "video.mp4", size }],
    }),
  );

  const backend = new Proxy(new URL(stack.SUPABASE_URL));
  await backend.up();
  const display = `:${90 + Math.floor(Math.random() * 100)}`;
  const xvfb = spawn("Xvfb", [display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"], { stdio: "ignore" });
  let program;
  try {
    await until("the display", () => {
      try {
        execFileSync("xdpyinfo", ["-display", display], { stdio: "ignore" });
        return true;
      } catch {
        return false;
      }
    }, 10000);
    const routes = [{ label: "kept", path: "/chapterplayer", state: { courseId: course, chapterId: chapter } }];
    program = spawn(launcher, [], {
      env: {
        ...process.env,
        DISPLAY: display,
        XDG_DATA_HOME: join(home, "data"),
        XDG_CACHE_HOME: join(home, "cache"),
        KESTROVA_SUPABASE_URL: backend.url,
        KESTROVA_SUPABASE_KEY: stack.SUPABASE_ANON_KEY,
        KESTROVA_API_BASE_URL: `${backend.url}/api/`,
        KESTROVA_E2E_ROUTES: JSON.stringify(routes),
        KESTROVA_E2E_SIGNIN: `${email} ${password}`,
        KESTROVA_E2E_OPEN: "kept",
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let log = "";
    program.stderr.on("data", (chunk) => (log += chunk));
    const store = join(dataDir, "local-storage.json");
    const stored = () => (existsSync(store) ? JSON.parse(readFileSync(store, "utf8")) : {});
    await until("the sign-in", () => Object.keys(stored()).some((key) => key.endsWith("-auth-token")), 30000);
    await sleep(3000); // the player opens on the kept copy and starts
    await backend.down();

    // Saves every ten seconds of playback cannot be sent: they stay in the journal.
    const played = await until(
      "seconds played with the backend gone",
      () => {
        const journal = JSON.parse(stored()["watch-progress"] ?? "{}").state?.pending ?? [];
        const seconds = journal.filter((s) => s.chapter_id === chapter).reduce((sum, s) => sum + s.seconds, 0);
        return seconds >= 12 ? seconds : 0;
      },
      60000,
    ).catch((error) => {
      throw new Error(`${error.message}\n${log.slice(-2000)}`);
    });
    assert.ok(played >= 12);
    const tree = execFileSync("xwininfo", ["-display", display, "-root", "-tree"], { encoding: "utf8" });
    const window = tree.split("\n").find((line) => line.includes("Kestrova"))?.trim().split(" ")[0];
    if (window) {
      mkdirSync(artifacts, { recursive: true });
      execFileSync("import", ["-display", display, "-window", window, join(artifacts, "window-offline-playback.png")]);
    }
  } finally {
    program?.kill("SIGTERM");
    await sleep(1500); // WebKit's processes outlive the program briefly
    xvfb.kill();
    await backend.down().catch(() => {});
    rmSync(home, { recursive: true, force: true });
  }
});
