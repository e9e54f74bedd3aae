// The application frame in Chromium through browser mode, against the
// devstack: a new student signs up, signs out and in again, switches to the
// dark theme and widens the sidebar; after a restart the theme, the width and
// the session are still there.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import {
  checkAccessibility,
  closeOfferBanner,
  createAccount,
  logIn,
  openProgram,
  useChromium,
} from "../e2e/program.mjs";
import { devstackProgramEnv, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
// One data folder for both runs, so the second start finds what the first kept.
const home = mkdtempSync(join(tmpdir(), "kestrova-frame-e2e-"));
const programEnv = { XDG_DATA_HOME: join(home, "data"), ...devstackProgramEnv() };
const student = { name: "Frame Tester", email: uniqueEmail("frame-e2e"), password: "Str0ng-pass!" };

useChromium();
after(() => rmSync(home, { recursive: true, force: true }));

const sidebarWidth = (page) => page.locator(".sidebar").evaluate((el) => el.getBoundingClientRect().width);

test("sign up, sign out, sign in, dark theme and a wider sidebar survive a restart", async () => {
  let { page, close } = await openProgram(programEnv);
  try {
    // First start: the introduction, skipped straight to the login screen.
    await page.getByRole("button", { name: "Skip" }).waitFor();
    await checkAccessibility(page, "onboarding");
    await page.getByRole("button", { name: "Skip" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();
    await page.waitForTimeout(400); // let the entrance transitions settle
    await page.screenshot({ path: join(artifacts, "frame-login-light.png") });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), false);
    await checkAccessibility(page, "login");

    await page.getByRole("button", { name: "Create Account" }).click();
    await page.getByPlaceholder("Full Name").waitFor();
    await checkAccessibility(page, "sign-up");
    await createAccount(page, student);
    await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
    assert.equal(new URL(page.url()).pathname, "/dashboard");
    await checkAccessibility(page, "the signed-in frame");
    await closeOfferBanner(page);

    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();
    assert.equal(new URL(page.url()).pathname, "/login");

    await logIn(page, student);
    await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
    assert.equal(new URL(page.url()).pathname, "/dashboard");

    await page.getByRole("switch", { name: "Dark Mode" }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));

    const handle = page.getByRole("separator", { name: "Resize sidebar" });
    const box = await handle.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 40, y, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2 + 80, y, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector(".sidebar").getBoundingClientRect().width === 340);

    await page.waitForTimeout(400);
    await page.screenshot({ path: join(artifacts, "frame-dark.png") });
    await checkAccessibility(page, "the signed-in frame, dark");
  } finally {
    await close();
  }

  ({ page, close } = await openProgram(programEnv));
  try {
    // The served document is already dark before the front end draws.
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
    await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
    assert.equal(new URL(page.url()).pathname, "/dashboard");
    assert.equal(await sidebarWidth(page), 340);
    assert.equal(await page.getByRole("switch", { name: "Dark Mode" }).getAttribute("aria-checked"), "true");
  } finally {
    await close();
  }
});

test("the introduction's Next shows without scrolling in the window's first 800 × 600", async () => {
  const firstStart = mkdtempSync(join(tmpdir(), "kestrova-frame-e2e-"));
  const { page, close } = await openProgram(
    { XDG_DATA_HOME: join(firstStart, "data"), ...devstackProgramEnv() },
    { viewport: { width: 800, height: 600 } },
  );
  try {
    const next = page.getByRole("button", { name: "Next" });
    await next.waitFor();
    await page.waitForTimeout(600); // the slide's entrance transition
    const box = await next.boundingBox();
    await page.screenshot({ path: join(artifacts, "frame-onboarding-800.png") });
    assert.ok(box.y + box.height <= 600, `Next ends at ${box.y + box.height}px of 600`);
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
  } finally {
    await close();
    rmSync(firstStart, { recursive: true, force: true });
  }
});
