// Support and notifications with two real clients against the devstack: the
// demo student opens a ticket and writes; the support agent, signed in with
// the admin account in a second program, sees it live and answers; the
// student sees the answer live with its "Support Reply" pop-up; the agent
// closes the ticket and the student's footer locks without a reload. A
// notification the platform publishes pops up within a second and the bell
// counts it. Screenshots of each screen and of the pop-up, light and dark.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, test } from "node:test";
import { checkAccessibility, openProgram, signIn, until, useChromium } from "../e2e/program.mjs";
import {
  createStudent,
  demoAgent,
  demoStudent,
  devstackProgramEnv,
  publishNotification,
  uniqueEmail,
} from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;

const started = [];
useChromium();
after(async () => {
  for (const p of started) await p.close();
});

let studentSearch = "";
async function signedIn(who) {
  const running = await openProgram(devstackProgramEnv());
  started.push(running);
  if (!studentSearch) studentSearch = new URL(running.program.address).search;
  await signIn(running.page, who);
  return running.page;
}

// Moves inside the program the way its own links do (the address bar is
// not how a student moves around).
async function go(page, label) {
  await page.getByRole("navigation").getByText(label, { exact: true }).click();
}

async function setDark(page, dark) {
  const isDark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
  if (isDark === dark) return;
  await page.getByRole("switch", { name: "Dark Mode" }).click();
  await page.waitForFunction((d) => document.documentElement.classList.contains("dark") === d, dark);
}

// The page as it shows now, in both themes (left light).
async function shoot(page, name) {
  for (const theme of ["light", "dark"]) {
    await setDark(page, theme === "dark");
    await page.waitForTimeout(350); // let transitions settle
    await page.screenshot({ path: join(artifacts, `support-${name}-${theme}.png`) });
  }
  await setDark(page, false);
}

// The page header's bell, or the dashboard's own.
const bellBadge = ".ph-bell-wrap .badge, .dash-top .badge";
const bellCount = (page) =>
  page.evaluate((badge) => Number(document.querySelector(badge)?.textContent?.replace("+", "") ?? 0), bellBadge);

test("a student and an agent chat live; published notifications pop up and count", async () => {
  const student = await signedIn(demoStudent);
  const agent = await signedIn(demoAgent);

  // The platform publishes an announcement: it pops up within a second and
  // the bell counts it.
  const countBefore = await bellCount(student);
  const title = `Maintenance tonight ${Date.now()}`;
  const published = Date.now();
  await publishNotification({ title, message: "The platform is down from 01:00 to 02:00.", type: "system" });
  await student.getByRole("dialog").getByText(title).waitFor({ timeout: 1000 });
  assert.ok(Date.now() - published < 1000, "the pop-up took more than a second");
  await student.waitForFunction(
    ([badge, before]) => Number(document.querySelector(badge)?.textContent?.replace("+", "") ?? 0) > before,
    [bellBadge, countBefore],
    { timeout: 2000 },
  );
  await student.waitForTimeout(400); // the pop-up fades in
  await checkAccessibility(student, "pop-up");
  await student.screenshot({ path: join(artifacts, "support-popup-light.png") });
  await student.getByRole("button", { name: "Close" }).click();
  // The pop-up covers the theme switch: the dark picture is of a second one.
  await setDark(student, true);
  await publishNotification({ title: "Half price on Physics", message: "Use the code below before Sunday.", type: "offer" });
  await student.getByRole("dialog").getByText("Half price on Physics").waitFor({ timeout: 2000 });
  await student.waitForTimeout(400);
  await checkAccessibility(student, "pop-up, dark");
  await student.screenshot({ path: join(artifacts, "support-popup-dark.png") });
  await student.getByRole("button", { name: "Close" }).click();
  await setDark(student, false);

  // The notifications screen lists it, read now.
  await go(student, "Notifications");
  await student.getByRole("heading", { name: "Notifications", exact: true }).waitFor();
  await student.getByText(title).waitFor();
  await checkAccessibility(student, "notifications");
  await shoot(student, "notifications");

  // The student opens a ticket and writes.
  await go(student, "Support");
  await student.getByRole("button", { name: "New Chat" }).click();
  const subtitle = await student.getByText(/^Ticket: #/).textContent();
  const ticket = subtitle.slice("Ticket: #".length);
  const question = `My certificate does not download ${Date.now()}`;
  await student.getByRole("textbox", { name: "Message" }).fill(question);
  await student.getByRole("button", { name: "Send" }).click();
  await student.locator(".msg-row.own").getByText(question).waitFor();

  // The agent sees it live and answers (after closing the pop-ups that
  // reached every signed-in user).
  await agent.getByRole("dialog").getByRole("button", { name: "Close" }).click();
  await go(agent, "Support");
  const ticketRow = agent.getByRole("button", { name: new RegExp(`Ticket #${ticket}`) });
  await ticketRow.waitFor({ timeout: 5000 });
  await ticketRow.click();
  await agent.locator(".msg-row.other").getByText(question).waitFor();
  const answer = "Please try again now, see www.kestrova.test/help";
  await agent.getByRole("textbox", { name: "Message" }).fill(answer);
  await agent.getByRole("button", { name: "Send" }).click();

  // The student sees the answer live, and its pop-up.
  await student.locator(".msg-row.other").getByText(/Please try again now/).waitFor({ timeout: 5000 });
  const popup = student.getByRole("dialog");
  await popup.getByText("Support Reply").waitFor({ timeout: 5000 });
  await popup.getByRole("button", { name: "Close" }).click();
  await checkAccessibility(student, "support tickets");
  await shoot(student, "tickets");
  await checkAccessibility(agent, "support tickets (agent)");
  await shoot(agent, "tickets-agent");

  // The agent closes the ticket; the student's footer locks at once.
  await agent.getByRole("button", { name: "Close Ticket" }).click();
  await agent.getByText("This ticket is closed").waitFor();
  await student.getByText("This ticket is closed").waitFor({ timeout: 5000 });
  await student.getByRole("button", { name: "New Ticket" }).waitFor();
  assert.equal(await student.getByRole("textbox", { name: "Message" }).count(), 0);
  await shoot(student, "tickets-closed");

  // The chat screen (opened from a renewal request on the course screens;
  // here by its address), at the window's first size.
  await student.setViewportSize({ width: 800, height: 600 });
  const address = new URL(student.url());
  await student.goto(`${address.origin}/chatdetail${studentSearch}`);
  await student.getByRole("heading", { name: "Support" }).waitFor();
  await student.getByRole("textbox", { name: "Message" }).fill("Hello from the chat screen");
  await student.keyboard.press("Enter");
  await student.locator(".msg-row.own").getByText("Hello from the chat screen").waitFor()
    .catch(async (error) => {
      await student.screenshot({ path: join(artifacts, "chat-800-failed.png") });
      throw error;
    });
  await student.getByText("Typing...").waitFor();
  await checkAccessibility(student, "chat");
  await shoot(student, "chat-800");
});

test("a pop-up closed over the notifications screen shows read there; mark all read reaches 0 and the next visit agrees", async () => {
  const student = await createStudent({ email: uniqueEmail("read-marks"), name: "Riya Reader" });
  const page = await signedIn(student);
  await go(page, "Notifications");
  await page.getByRole("heading", { name: "Notifications", exact: true }).waitFor();
  const unreadCards = page.locator(".nc-card:not(.read)");
  await unreadCards.first().waitFor();

  const title = `Library hours changed ${Date.now()}`;
  await publishNotification({ title, message: "The library now opens at 08:00.", type: "general" });
  const card = page.locator(".nc-card", { hasText: title });
  await card.and(unreadCards).waitFor({ timeout: 5000 });
  await page.getByRole("dialog").getByRole("button", { name: "Close" }).click();
  await page.locator(".nc-card.read", { hasText: title }).waitFor({ timeout: 2000 });

  await page.getByRole("button", { name: "Mark all read" }).click();
  await until("every card read", async () => (await unreadCards.count()) === 0, 5000);
  await page.waitForFunction((badge) => !document.querySelector(badge), bellBadge, { timeout: 5000 });

  // The next visit reads the list and the marks from the service again.
  await go(page, "Support");
  await go(page, "Notifications");
  await card.waitFor({ timeout: 10000 });
  assert.equal(await unreadCards.count(), 0, "the next visit shows unread notifications again");
  assert.equal(await bellCount(page), 0);
});
