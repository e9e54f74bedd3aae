// The program under test in browser mode and Chromium on it, with what the
// end-to-end tests all do the same way: open it, sign in as a student does,
// open a course, wait for a message box, and audit a screen's accessibility.
// The devstack they run against is in stack.mjs.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after } from "node:test";
import { chromium } from "playwright-core";
import { startSilentBackend } from "./silent-backend.mjs";

// The program, and the host with a stand-in front end that draws one text
// field (for the typing round trip, which needs a field the real screens only
// show after sign-in).
export const programs = { real: process.env.KESTROVA_BIN, stub: process.env.KESTROVA_STUB_BIN };

// Each run gets a private data folder, so no stored state leaks between tests.
// With `restoring`, the program finds a stored session and a backend that
// never answers, so it stays on its start-up spinner.
export async function startBrowserMode(program, extraEnv = {}, { restoring = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), "kestrova-e2e-"));
  const backend = restoring ? await startSilentBackend(join(home, "data")) : null;
  const child = spawn(program, ["--browser", "--port", "0"], {
    env: {
      ...process.env,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      ...(backend ? { KESTROVA_SUPABASE_URL: backend.url } : {}),
      ...extraEnv,
    },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const address = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no address printed: ${out}`)), 20000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = out.match(/open (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`program exited with ${code}: ${out}`)));
  });
  const stop = async () => {
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await exited;
    await backend?.close();
    rmSync(home, { recursive: true, force: true });
  };
  return { address, origin: new URL(address).origin, stop };
}

// Chromium for the tests of one file: launched by the first openProgram and
// closed after the tests; and the folder for their pictures (ARTIFACTS) made.
// (The hooks of a file run side by side, so none may wait for another's.)
let launched;
export function useChromium() {
  mkdirSync(process.env.ARTIFACTS, { recursive: true });
  after(async () => (await launched)?.close());
}

// The real program in browser mode, started with `env` (added to this
// process's), and a page on it at the window's larger size (or `viewport`;
// `permissions` as the browser grants them). Message boxes are recorded in
// `dialogs` and answered from `answers` (true: OK), then with OK.
export async function openProgram(env = {}, { viewport = { width: 1280, height: 800 }, permissions = [] } = {}) {
  launched ??= launchChromium();
  const browser = await launched;
  const program = await startBrowserMode(programs.real, env);
  const page = await browser.newPage({ viewport, permissions });
  const dialogs = [];
  const answers = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    const ok = answers.length ? answers.shift() : true;
    return ok ? dialog.accept() : dialog.dismiss();
  });
  await page.goto(program.address);
  const close = async () => {
    await page.close();
    await program.stop();
  };
  return { program, page, dialogs, answers, close };
}

// The message box that `action` makes the page show next.
export async function nextDialog(dialogs, action) {
  const seen = dialogs.length;
  await action();
  await until("a message box", () => dialogs.length > seen);
  return dialogs[seen];
}

// What `check` (which may be async) answers once it answers something true,
// asked every 100 ms for up to `timeout` ms.
export async function until(what, check, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The login screen as a student fills it in, past the introduction on a first
// start; `signIn` then waits for the signed-in frame and puts away the offer
// that greets it.
export async function logIn(page, { email, password }) {
  const skip = page.getByRole("button", { name: "Skip" });
  const login = page.getByRole("button", { name: "LOG IN" });
  await skip.or(login).first().waitFor();
  if (await skip.isVisible()) await skip.click();
  await page.getByPlaceholder("Email Address").fill(email);
  await page.getByPlaceholder("Password").fill(password);
  await login.click();
}

export async function signIn(page, student) {
  await logIn(page, student);
  await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 20000 });
  await closeOfferBanner(page);
}

// The sign-up form, open on the page, filled in and sent.
export async function createAccount(page, { name, email, password, phone = "9876543210" }) {
  await page.getByPlaceholder("Full Name").fill(name);
  await page.getByPlaceholder("Email Address").fill(email);
  await page.getByPlaceholder("Phone Number (10 digits)").fill(phone);
  await page.getByPlaceholder("Password", { exact: true }).fill(password);
  await page.getByPlaceholder("Confirm Password").fill(password);
  await page.getByRole("button", { name: "CREATE ACCOUNT" }).click();
}

// From the sidebar's course list to the details of the course `title`.
export async function openCourse(page, title) {
  await page.getByRole("button", { name: "Courses", exact: true }).click();
  const card = page.locator(".list-card", { hasText: title }).first();
  await card.waitFor({ timeout: 15000 });
  await card.locator("h3").click();
  await page.waitForURL(/\/coursedetails$/);
  await page.locator(".cd-title", { hasText: title }).waitFor({ timeout: 15000 });
}

// Debian's Chromium, started the way this machine needs (as root, no GPU).
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// axe-core's audit of what the page shows now. Findings of impact "serious"
// or "critical" fail the test, listed with the elements they concern, so a
// screen can't land with a control that has no name, a label that does not
// match it, or text too faint to read.
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

export async function checkAccessibility(page, what = page.url()) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) {
    await page.addScriptTag({ content: axeSource });
  }
  const violations = await page.evaluate(async () => {
    // Colours are judged once they have settled (a theme switch fades):
    // two frames for pending style changes to start their transitions, then
    // every finite one ends. Spinners turn for ever and are left out.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const settling = document.getAnimations()
      .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
      .map((a) => a.finished.catch(() => {}));
    await Promise.race([Promise.all(settling), new Promise((resolve) => setTimeout(resolve, 2000))]);
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        nodes: v.nodes.slice(0, 5).map((n) => `${n.target.join(" ")}: ${n.failureSummary}`),
      }));
  });
  if (violations.length) {
    const lines = violations.flatMap((v) => [`${v.impact} ${v.id}: ${v.help}`, ...v.nodes.map((n) => `  ${n}`)]);
    throw new Error(`accessibility findings on ${what}:\n${lines.join("\n")}`);
  }
}

// Every opening of the signed-in frame may greet the student with the newest
// offer (the seed always has one); tests that are not about it close it.
export async function closeOfferBanner(page) {
  await page.getByRole("dialog").getByRole("button", { name: "Got it!" }).click();
  await page.getByRole("dialog").waitFor({ state: "detached" });
}
