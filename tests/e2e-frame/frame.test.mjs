// The application frame in Chromium through browser mode, against the
// devstack: a new student signs up, signs out and in again, switches to the
// dark theme and widens the sidebar; after a restart the theme, the width and
// the session are still there.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, closeOfferBanner, launchChromium, programs, startBrowserMode } from "../e2e/program.mjs";

const artifacts = process.env.ARTIFACTS;
const stackEnv = Object.fromEntries(
  readFileSync(process.env.KESTROVA_DEVSTACK_ENV, "utf8")
    .split("\n")
    .filter((line) => line.includes("="))
    .map((line) => {
      const at = line.indexOf("=");
      return [line.slice(0, at), line.slice(at + 1).replace(/^'(.*)'$/, "$1")];
    }),
);

// One data folder for both runs, so the second start finds what the first kept.
const home = mkdtempSync(join(tmpdir(), "kestrova-frame-e2e-"));
const programEnv = {
  XDG_DATA_HOME: join(home, "data"),
  KESTROVA_SUPABASE_URL: stackEnv.SUPABASE_URL,
  KESTROVA_SUPABASE_KEY: stackEnv.SUPABASE_ANON_KEY,
  KESTROVA_API_BASE_URL: stackEnv.API_BASE_URL,
};
const email = `frame-e2e-${Date.now()}@example.test`;
const password = "Str0ng-pass!";

let browser;
before(async () => {
  browser = await launchChromium();
  mkdirSync(artifacts, { recursive: true });
});
after(async () => {
  await browser?.close();
  rmSync(home, { recursive: true, force: true });
});

async function openProgram() {
  const program = await startBrowserMode(programs.real, programEnv);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // Every message box of the flow is acknowledged like a person would.
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(program.address);
  return { program, page };
}

const sidebarWidth = (page) => page.locator(".sidebar").evaluate((el) => el.getBoundingClientRect().width);

test("sign up, sign out, sign in, dark theme and a wider sidebar survive a restart", async () => {
  let { program, page } = await openProgram();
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
    await page.getByPlaceholder("Full Name").fill("Frame Tester");
    await page.getByPlaceholder("Email Address").fill(email);
    await page.getByPlaceholder("Phone Number (10 digits)").fill("9876543210");
    await page.getByPlaceholder("Password", { exact: true }).fill(password);
    await page.getByPlaceholder("Confirm Password").fill(password);
    await page.getByRole("button", { name: "CREATE ACCOUNT" }).click();
    await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
    assert.equal(new URL(page.url()).pathname, "/dashboard");
    await checkAccessibility(page, "the signed-in frame");
    await closeOfferBanner(page);

    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();
    assert.equal(new URL(page.url()).pathname, "/login");

    await page.getByPlaceholder("Email Address").fill(email);
    await page.getByPlaceholder("Password").fill(password);
    await page.getByRole("button", { name: "LOG IN" }).click();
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
    await page.close();
    await program.stop();
  }

  ({ program, page } = await openProgram());
  try {
    // The served document is already dark before the front end draws.
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
    await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
    assert.equal(new URL(page.url()).pathname, "/dashboard");
    assert.equal(await sidebarWidth(page), 340);
    assert.equal(await page.getByRole("switch", { name: "Dark Mode" }).getAttribute("aria-checked"), "true");
  } finally {
    await page.close();
    await program.stop();
  }
});
