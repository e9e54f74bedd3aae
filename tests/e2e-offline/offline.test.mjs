// The backend going away under a signed-in student and coming back, in
// Chromium through browser mode. The program reaches the devstack through a
// loopback proxy; closing the proxy is the network going down.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  checkAccessibility,
  closeOfferBanner,
  launchChromium,
  programs,
  publishNotification,
  readDevstackEnv,
  startBrowserMode,
} from "../e2e/program.mjs";

const artifacts = process.env.ARTIFACTS;
const stackEnv = readDevstackEnv();
const stackUrl = new URL(stackEnv.SUPABASE_URL);

// A TCP proxy on a fixed loopback port that can be cut and restored.
class Proxy {
  constructor() {
    this.sockets = new Set();
  }
  async up(port = 0) {
    this.server = net.createServer((client) => {
      const upstream = net.connect(Number(stackUrl.port), stackUrl.hostname);
      for (const s of [client, upstream]) {
        this.sockets.add(s);
        s.on("close", () => this.sockets.delete(s));
        s.on("error", () => {});
      }
      client.pipe(upstream).pipe(client);
    });
    await new Promise((resolve) => this.server.listen(port, "127.0.0.1", resolve));
    this.port = this.server.address().port;
  }
  async down() {
    for (const s of this.sockets) s.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }
  get url() {
    return `http://127.0.0.1:${this.port}`;
  }
}

const home = mkdtempSync(join(tmpdir(), "kestrova-offline-e2e-"));
const proxy = new Proxy();
let browser;
before(async () => {
  browser = await launchChromium();
  mkdirSync(artifacts, { recursive: true });
  await proxy.up();
});
after(async () => {
  await browser?.close();
  await proxy.down().catch(() => {});
  rmSync(home, { recursive: true, force: true });
});

const programEnv = () => ({
  XDG_DATA_HOME: join(home, "data"),
  KESTROVA_SUPABASE_URL: proxy.url,
  KESTROVA_SUPABASE_KEY: stackEnv.SUPABASE_ANON_KEY,
  KESTROVA_API_BASE_URL: `${proxy.url}/api/`,
});

async function openProgram() {
  const program = await startBrowserMode(programs.real, programEnv());
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(program.address);
  return { program, page };
}

async function signIn(page) {
  const skip = page.getByRole("button", { name: "Skip" });
  const login = page.getByRole("button", { name: "LOG IN" });
  await Promise.race([skip.waitFor(), login.waitFor()]);
  if (await skip.isVisible()) await skip.click();
  await page.getByPlaceholder("Email Address").fill(stackEnv.DEMO_STUDENT_EMAIL);
  await page.getByPlaceholder("Password").fill(stackEnv.DEMO_STUDENT_PASSWORD);
  await page.getByRole("button", { name: "LOG IN" }).click();
  await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
  await closeOfferBanner(page);
}

const dashboardBell = ".dash-top .badge";

test("Log Out with the backend gone ends the session on this machine", async () => {
  let { program, page } = await openProgram();
  try {
    await signIn(page);
    await proxy.down();
    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor({ timeout: 20000 });
    assert.equal(new URL(page.url()).pathname, "/login");

    // Signing in now says plainly that the service is out of reach.
    await page.getByPlaceholder("Email Address").fill(stackEnv.DEMO_STUDENT_EMAIL);
    await page.getByPlaceholder("Password").fill(stackEnv.DEMO_STUDENT_PASSWORD);
    await page.getByRole("button", { name: "LOG IN" }).click();
    await page.getByText("Can't reach Kestrova right now.", { exact: false }).waitFor({ timeout: 20000 });
    await page.waitForTimeout(500); // let the toast finish sliding in
    await page.screenshot({ path: join(artifacts, "offline-login-toast.png") });
    assert.equal(await page.getByText("Couldn't connect", { exact: false }).count(), 0);
  } finally {
    await page.close();
    await program.stop();
  }
  await proxy.up(proxy.port);
  ({ program, page } = await openProgram());
  try {
    // The restart finds nobody signed in.
    await page.getByRole("button", { name: "LOG IN" }).waitFor({ timeout: 15000 });
  } finally {
    await page.close();
    await program.stop();
  }
});

test("the frame shows when the backend is out of reach and heals when it is back", async () => {
  const { program, page } = await openProgram();
  try {
    await signIn(page);
    const indicator = page.getByRole("status").filter({ hasText: "Offline — trying to reconnect" });
    await proxy.down();
    // Any request now fails: opening the catalogue makes one.
    await page.getByRole("button", { name: "Courses", exact: true }).click();
    await indicator.waitFor({ timeout: 20000 });
    await page.screenshot({ path: join(artifacts, "offline-indicator.png") });
    await checkAccessibility(page, "the frame while offline");

    await proxy.up(proxy.port);
    await indicator.waitFor({ state: "detached", timeout: 40000 });

    // Live again: a notification published now pops up and reaches the bell.
    await page.getByRole("button", { name: "Dashboard", exact: true }).click();
    await page.locator(".dash-top").waitFor();
    const unreadBefore = await page.evaluate(
      (badge) => Number(document.querySelector(badge)?.textContent?.replace("+", "") ?? 0),
      dashboardBell,
    );
    const title = `Back online ${Date.now()}`;
    await publishNotification(stackEnv, { title, message: "Everything is reachable again.", type: "system" });
    await page.getByRole("dialog").getByText(title).waitFor({ timeout: 15000 });
    await page.waitForFunction(
      ([badge, before]) => Number(document.querySelector(badge)?.textContent?.replace("+", "") ?? 0) > before,
      [dashboardBell, unreadBefore],
      { timeout: 15000 },
    );
    await page.getByRole("button", { name: "Close" }).click();
  } finally {
    await page.close();
    await program.stop();
  }
});
