// Two programs in browser mode over one data folder, against the devstack,
// as a student with two windows open: a sign-in in one reaches the other, a
// theme switched in one is followed in the other, the session is refreshed
// several times with both open and neither window presents a spent refresh
// token, a sign-out in one signs the other out, and a restart finds the
// session.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  checkAccessibility,
  closeOfferBanner,
  devstackProgramEnv,
  launchChromium,
  programs,
  readDevstackEnv,
  startBrowserMode,
} from "../e2e/program.mjs";

const artifacts = process.env.ARTIFACTS;
const stackEnv = readDevstackEnv();
const home = mkdtempSync(join(tmpdir(), "kestrova-sync-e2e-"));
const dataDir = join(home, "data");
const programEnv = { XDG_DATA_HOME: dataDir, ...devstackProgramEnv(stackEnv) };
const email = `sync-e2e-${Date.now()}@example.test`;
const password = "Str0ng-pass!";
// Five seconds after it is issued a session is inside the client's refresh
// margin: each window's background check (every 30 s) and each request then
// finds it due, so refreshes come often and the two windows contend for them.
const tokenSeconds = 95;

let browser;
before(async () => {
  browser = await launchChromium();
  mkdirSync(artifacts, { recursive: true });
});
after(async () => {
  await browser?.close();
  rmSync(home, { recursive: true, force: true });
});

async function authApi(path, init = {}) {
  const response = await fetch(`${stackEnv.SUPABASE_URL}${path}`, {
    ...init,
    headers: { apikey: stackEnv.SUPABASE_ANON_KEY, "Content-Type": "application/json", ...init.headers },
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

// The devstack's record of the account's tokens: lifetime, refreshes, reuses.
async function tokenRecord(userId, init = {}) {
  const response = await fetch(`${stackEnv.SUPABASE_URL}/devstack/v1/tokens?user_id=${userId}`, {
    ...init,
    headers: { apikey: stackEnv.SUPABASE_SERVICE_ROLE_KEY },
  });
  assert.equal(response.status, 200);
  return response.json();
}

async function openWindow() {
  const program = await startBrowserMode(programs.real, programEnv);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(program.address);
  return { program, page };
}

async function close(window) {
  await window.page.close();
  await window.program.stop();
}

const signedIn = (page) => page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 20000 });
const isDark = (page) => page.evaluate(() => document.documentElement.classList.contains("dark"));
const storedSession = () => {
  const store = JSON.parse(readFileSync(join(dataDir, "com.tallowfen.kestrovalms", "local-storage.json"), "utf8"));
  const key = Object.keys(store).find((k) => k.startsWith("sb-") && k.endsWith("-auth-token"));
  return key ? JSON.parse(store[key]) : null;
};

test("two windows over one data folder share the session and the theme", { timeout: 280000 }, async () => {
  const signUp = await authApi("/auth/v1/signup", {
    method: "POST",
    body: JSON.stringify({ email, password, data: { name: "Sync Tester", phone: "9876543210", role: "student" } }),
  });
  assert.equal(signUp.status, 200);
  const userId = signUp.body.user.id;
  const record = await tokenRecord(userId, {
    method: "PUT",
    body: JSON.stringify({ access_token_seconds: tokenSeconds }),
  });
  assert.equal(record.access_token_seconds, tokenSeconds);

  // B starts first and waits on its introduction; A signs in.
  const b = await openWindow();
  const a = await openWindow();
  try {
    await b.page.getByRole("button", { name: "Skip" }).waitFor();
    await a.page.getByRole("button", { name: "Skip" }).click();
    await a.page.getByPlaceholder("Email Address").fill(email);
    await a.page.getByPlaceholder("Password").fill(password);
    await a.page.getByRole("button", { name: "LOG IN" }).click();
    await signedIn(a.page);
    await closeOfferBanner(a.page);

    // B follows to the dashboard without a hand on it.
    await signedIn(b.page);
    assert.equal(new URL(b.page.url()).pathname, "/dashboard");
    await closeOfferBanner(b.page);
    await checkAccessibility(b.page, "the dashboard of the following window");

    // The theme switched in B is followed in A.
    assert.equal(await isDark(a.page), false);
    await b.page.getByRole("switch", { name: "Dark Mode" }).click();
    await a.page.waitForFunction(() => document.documentElement.classList.contains("dark"), null, {
      timeout: 10000,
    });
    // The page's class and the switch's own drawing may arrive one batch apart.
    await a.page.getByRole("switch", { name: "Dark Mode", checked: true }).waitFor({ timeout: 10000 });
    await a.page.waitForTimeout(400);
    await a.page.screenshot({ path: join(artifacts, "sync-followed-dark.png") });

    // Several refreshes with both windows open: every one spends a token once.
    const start = Date.now();
    let tokens = await tokenRecord(userId);
    while (tokens.refreshes < 3 && Date.now() - start < 150000) {
      await a.page.waitForTimeout(5000);
      tokens = await tokenRecord(userId);
    }
    assert.ok(tokens.refreshes >= 3, `only ${tokens.refreshes} refreshes`);
    assert.equal(tokens.reuses, 0);
    // Both are still signed in (a dead session would have signed both out),
    // and the stored access token is one the service takes.
    for (const page of [a.page, b.page]) await signedIn(page);
    const session = storedSession();
    const user = await authApi("/auth/v1/user", { headers: { Authorization: `Bearer ${session.access_token}` } });
    assert.equal(user.status, 200);
    assert.equal(user.body.id, userId);

    // A sign-out in A takes B to the login screen too.
    await a.page.getByRole("button", { name: "Log Out" }).click();
    await b.page.getByText("Welcome back to Kestrova").waitFor({ timeout: 10000 });
    assert.equal(new URL(b.page.url()).pathname, "/login");
    assert.equal(storedSession(), null);

    // Signed in again in B, A follows; then both close.
    await b.page.getByPlaceholder("Email Address").fill(email);
    await b.page.getByPlaceholder("Password").fill(password);
    await b.page.getByRole("button", { name: "LOG IN" }).click();
    await signedIn(b.page);
    await signedIn(a.page);
    assert.equal((await tokenRecord(userId)).reuses, 0);
  } finally {
    await close(a);
    await close(b);
  }

  // A restart finds the session and the theme.
  const again = await openWindow();
  try {
    await signedIn(again.page);
    assert.equal(new URL(again.page.url()).pathname, "/dashboard");
    assert.equal(await isDark(again.page), true);
  } finally {
    await close(again);
  }
  assert.equal((await tokenRecord(userId)).reuses, 0);
});
