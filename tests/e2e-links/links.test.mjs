// Mailed links in Chromium through browser mode, against the devstack: a new
// student asks for a magic link on the login screen and lands signed in on
// the dashboard when the link is opened; a used or made-up link signs nobody
// in and says so; a password-reset link opens the form for a new password,
// which then signs in; a link for another student asks first.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";
import { checkAccessibility, closeOfferBanner, logIn, openProgram, useChromium } from "../e2e/program.mjs";
import { createStudent, devstackProgramEnv, uniqueEmail } from "../e2e/stack.mjs";
import { auth, follow, handToProgram, latestMail } from "./stack.mjs";

const artifacts = process.env.ARTIFACTS;

useChromium();

// The program with a data folder of its own (a first start), at the window's first size.
const openWindow = () => openProgram(devstackProgramEnv(), { viewport: { width: 800, height: 600 } });

const dashboardShown = (page) => page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });

async function signedInAs(page) {
  await page.getByRole("button", { name: "Log Out" }).waitFor();
  return page.evaluate(() => document.body.innerText);
}

async function waitForDialog(dialogs, count) {
  for (let i = 0; i < 100 && dialogs.length < count; i += 1) await new Promise((r) => setTimeout(r, 100));
  assert.equal(dialogs.length, count, `dialogs: ${JSON.stringify(dialogs)}`);
}

test("a magic link asked for on the login screen signs in once; used and made-up links say so", async () => {
  const { program, page, dialogs, close } = await openWindow();
  try {
    await page.getByRole("button", { name: "Skip" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();
    const email = uniqueEmail("magic-e2e");
    await page.getByRole("switch", { name: "Sign-in mode" }).click();
    await page.getByPlaceholder("Email Address").fill(email);
    await page.getByRole("button", { name: "SEND MAGIC LINK" }).click();
    await waitForDialog(dialogs, 1);
    assert.match(dialogs[0], /We have sent a magic link to your email/);

    const mail = await latestMail(email);
    const address = await follow(mail.link);
    assert.ok(address.startsWith("zurarovaduduru://login#access_token="), address);
    await handToProgram(program.address, address);
    await dashboardShown(page);
    assert.equal(new URL(page.url()).pathname, "/dashboard");
    await closeOfferBanner(page);
    await checkAccessibility(page, "the dashboard after a magic link");

    // The same mail again: the service has retired its token.
    const used = await follow(mail.link);
    await handToProgram(program.address, used);
    await waitForDialog(dialogs, 2);
    assert.equal(dialogs[1], "Email link is invalid or has expired");

    // Tokens nobody issued.
    await handToProgram(program.address,
      "zurarovaduduru://login#access_token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.Zm9yZ2Vk&expires_in=3600&refresh_token=forged");
    await waitForDialog(dialogs, 3);
    assert.equal(dialogs[2], "This link is invalid or has expired. Please ask for a new one.");
    assert.equal(new URL(page.url()).pathname, "/dashboard");

    // Signed out, a dead link is the login screen's toast.
    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();
    await handToProgram(program.address, used);
    await page.getByRole("alert").filter({ hasText: "Email link is invalid or has expired" }).waitFor();
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(artifacts, "links-dead-link-toast.png") });
    await checkAccessibility(page, "the login screen with a dead link's toast");
  } finally {
    await close();
  }
});

async function resetLinkFor(email) {
  await auth(`recover?redirect_to=${encodeURIComponent("zurarovaduduru://reset-password")}`, { email });
  const mail = await latestMail(email);
  assert.equal(mail.kind, "recovery");
  return follow(mail.link);
}

test("a reset link opens the new-password form; the new password then signs in; another student asks first", async () => {
  const first = { email: uniqueEmail("reset-a"), password: "old-pass-1", fresh: "new-pass-A1" };
  const second = { email: uniqueEmail("reset-b"), password: "old-pass-2", fresh: "new-pass-B2" };
  await createStudent(first);
  await createStudent(second);
  const { program, page, dialogs, answers, close } = await openWindow();
  try {
    await page.getByRole("button", { name: "Skip" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();

    await handToProgram(program.address, await resetLinkFor(first.email));
    await page.getByRole("heading", { name: "Set a new password" }).waitFor({ timeout: 15000 });
    assert.equal(new URL(page.url()).pathname, "/setnewpassword");
    await page.getByText(`Choose a new password for ${first.email}.`).waitFor();
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(artifacts, "links-new-password-light.png") });
    await checkAccessibility(page, "the new-password form");

    await page.getByPlaceholder("New Password").fill(first.fresh);
    await page.getByPlaceholder("Confirm Password").fill("something-else");
    await page.getByRole("button", { name: "SAVE PASSWORD" }).click();
    await page.getByRole("alert").filter({ hasText: "Passwords do not match" }).waitFor();
    await page.getByPlaceholder("Confirm Password").fill(first.fresh);
    await page.getByRole("button", { name: "SAVE PASSWORD" }).click();
    await dashboardShown(page);
    assert.equal(dialogs.at(-1), "Success: Your password has been updated successfully.");
    assert.equal(new URL(page.url()).pathname, "/dashboard");
    // The first sign-in of the run meets the newest offer.
    await closeOfferBanner(page);

    // The new password signs in on the login screen; the old one no longer does.
    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();
    assert.equal((await auth("token?grant_type=password", { email: first.email, password: first.password })).status, 400);
    await logIn(page, { email: first.email, password: first.fresh });
    await dashboardShown(page);
    await page.getByRole("switch", { name: "Dark Mode" }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));

    // A reset link for another student: nothing changes without a yes.
    const secondLink = await resetLinkFor(second.email);
    const before = dialogs.length;
    answers.push(false);
    await handToProgram(program.address, secondLink);
    await waitForDialog(dialogs, before + 1);
    assert.equal(dialogs.at(-1), `Sign in as ${second.email}?`);
    assert.equal(new URL(page.url()).pathname, "/dashboard");
    assert.match(await signedInAs(page), /Log Out/);

    answers.push(true);
    await handToProgram(program.address, secondLink);
    await page.getByRole("heading", { name: "Set a new password" }).waitFor({ timeout: 15000 });
    assert.equal(dialogs.at(-1), `Sign in as ${second.email}?`);
    await page.getByText(`Choose a new password for ${second.email}.`).waitFor();
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(artifacts, "links-new-password-dark.png") });
    await checkAccessibility(page, "the new-password form, dark");
    await page.getByPlaceholder("New Password").fill(second.fresh);
    await page.getByPlaceholder("Confirm Password").fill(second.fresh);
    await page.getByRole("button", { name: "SAVE PASSWORD" }).click();
    await dashboardShown(page);
    assert.equal((await auth("token?grant_type=password", { email: second.email, password: second.fresh })).status, 200);
  } finally {
    await close();
  }
});
