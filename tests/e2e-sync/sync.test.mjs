// Two programs in browser mode over one data folder, against the devstack,
// as a student with two windows open: a sign-in in one reaches the other, a
// theme switched in one is followed in the other, the session is refreshed
// several times with both open and neither window presents a spent refresh
// token, a sign-out in one signs the other out, and a restart finds the
// session.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { checkAccessibility, closeOfferBanner, logIn, openProgram, signIn, useChromium } from "../e2e/program.mjs";
import { createStudent, devstackProgramEnv, stack, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-sync-e2e-"));
const dataDir = join(home, "data");
const programEnv = { XDG_DATA_HOME: dataDir, ...devstackProgramEnv() };
// Five seconds after it is issued a session is inside the client's refresh
// margin: each window's background check (every 30 s) and each request then
// finds it due, so refreshes come often and the two windows contend for them.
const tokenSeconds = 95;

useChromium();
after(() => rmSync(home, { recursive: true, force: true }));

async function authApi(path, init = {}) {
  const response = await fetch(`${stack.SUPABASE_URL}${path}`, {
    ...init,
    headers: { apikey: stack.SUPABASE_ANON_KEY, "Content-Type": "application/json", ...init.headers },
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

// The devstack's record of the account's tokens: lifetime, refreshes, reuses.
async function tokenRecord(userId, init = {}) {
  const response = await fetch(`${stack.SUPABASE_URL}/devstack/v1/tokens?user_id=${userId}`, {
    ...init,
    headers: { apikey: stack.SUPABASE_SERVICE_ROLE_KEY },
  });
  assert.equal(response.status, 200);
  return response.json();
}

const openWindow = () => openProgram(programEnv);

const signedIn = (page) => page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 20000 });
const isDark = (page) => page.evaluate(() => document.documentElement.classList.contains("dark"));
const storedSession = () => {
  const store = JSON.parse(readFileSync(join(dataDir, "com.tallowfen.kestrovalms", "local-storage.json"), "utf8"));
  const key = Object.keys(store).find((k) => k.startsWith("sb-") && k.endsWith("-auth-token"));
  return key ? JSON.parse(store[key]) : null;
};

test("two windows over one data folder share the session and the theme", { timeout: 280000 }, async () => {
  const student = await createStudent({ email: uniqueEmail("sync-e2e"), name: "Sync Tester", phone: "9876543210" });
  const userId = student.id;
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
    await signIn(a.page, student);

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
    await logIn(b.page, student);
    await signedIn(b.page);
    await signedIn(a.page);
    assert.equal((await tokenRecord(userId)).reuses, 0);
  } finally {
    await a.close();
    await b.close();
  }

  // A restart finds the session and the theme.
  const again = await openWindow();
  try {
    await signedIn(again.page);
    assert.equal(new URL(again.page.url()).pathname, "/dashboard");
    assert.equal(await isDark(again.page), true);
  } finally {
    await again.close();
  }
  assert.equal((await tokenRecord(userId)).reuses, 0);
});
