// The backend going away under a signed-in student and coming back, in
// Chromium through browser mode. The program reaches the devstack through a
// loopback proxy; closing the proxy is the network going down.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, logIn, openProgram, signIn, useChromium } from "../e2e/program.mjs";
import { Proxy } from "../e2e/proxy.mjs";
import { demoStudent, devstackProgramEnv, publishNotification, stack } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-offline-e2e-"));
const proxy = new Proxy(new URL(stack.SUPABASE_URL));
useChromium();
before(() => proxy.up());
after(async () => {
  await proxy.down().catch(() => {});
  rmSync(home, { recursive: true, force: true });
});

const openWindow = () => openProgram({ XDG_DATA_HOME: join(home, "data"), ...devstackProgramEnv(proxy.url) });

const dashboardBell = ".dash-top .badge";

test("Log Out with the backend gone ends the session on this machine", async () => {
  let { page, close } = await openWindow();
  try {
    await signIn(page, demoStudent);
    await proxy.down();
    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor({ timeout: 20000 });
    assert.equal(new URL(page.url()).pathname, "/login");

    // Signing in now says plainly that the service is out of reach.
    await logIn(page, demoStudent);
    await page.getByText("Can't reach Kestrova right now.", { exact: false }).waitFor({ timeout: 20000 });
    await page.waitForTimeout(500); // let the toast finish sliding in
    await page.screenshot({ path: join(artifacts, "offline-login-toast.png") });
    assert.equal(await page.getByText("Couldn't connect", { exact: false }).count(), 0);
  } finally {
    await close();
  }
  await proxy.up(proxy.port);
  ({ page, close } = await openWindow());
  try {
    // The restart finds nobody signed in.
    await page.getByRole("button", { name: "LOG IN" }).waitFor({ timeout: 15000 });
  } finally {
    await close();
  }
});

test("the frame shows when the backend is out of reach and heals when it is back", async () => {
  const { page, close } = await openWindow();
  try {
    await signIn(page, demoStudent);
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
    await publishNotification({ title, message: "Everything is reachable again.", type: "system" });
    await page.getByRole("dialog").getByText(title).waitFor({ timeout: 15000 });
    await page.waitForFunction(
      ([badge, before]) => Number(document.querySelector(badge)?.textContent?.replace("+", "") ?? 0) > before,
      [dashboardBell, unreadBefore],
      { timeout: 15000 },
    );
    await page.getByRole("button", { name: "Close" }).click();
  } finally {
    await close();
  }
});
