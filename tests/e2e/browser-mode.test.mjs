// Browser mode seen from Chromium: the real interpreter and styles, driven by
// the C++ front end over the token-guarded page socket.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchChromium, programs, startBrowserMode } from "./program.mjs";

let browser;
let server;

before(async () => {
  browser = await launchChromium();
  server = await startBrowserMode(programs.real);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test("the page loads and C++ draws its first screen", async () => {
  const page = await browser.newPage();
  await page.goto(server.address);
  await page.locator("#root > *").first().waitFor({ state: "visible", timeout: 20000 });
  assert.equal(await page.title(), "Kestrova — Ridiv's Digital Learning Platform");
  // The token leaves the visible address once the page has it.
  assert.ok(!page.url().includes("token="), page.url());
  await page.close();
});

test("the start-up spinner drawn from C++ is visible while a session is restored", async () => {
  const restoring = await startBrowserMode(programs.real, {}, { restoring: true });
  const page = await browser.newPage();
  await page.goto(restoring.address);
  await page.locator(".spinner").waitFor({ state: "visible", timeout: 15000 });
  await page.close();
  await restoring.stop();
});

test("typing reaches C++, which redraws without moving the caret", async () => {
  const stub = await startBrowserMode(programs.stub);
  const page = await browser.newPage();
  await page.goto(stub.address);
  const input = page.locator("#echo-input");
  const output = page.locator("#echo-output");
  await input.waitFor({ state: "visible", timeout: 15000 });

  await input.pressSequentially("hello", { delay: 30 });
  await assertText(output, "C++ got: hello");
  // Type into the middle: every keystroke is redrawn from C++, and the caret
  // must stay where the user put it.
  await input.press("ArrowLeft");
  await input.press("ArrowLeft");
  await input.pressSequentially("XY", { delay: 30 });
  await assertText(output, "C++ got: helXYlo");
  assert.equal(await input.inputValue(), "helXYlo");
  assert.equal(await input.evaluate((el) => el.selectionStart), 5);
  await page.close();
  await stub.stop();
});

test("a page that fails on a batch is drawn whole again and keeps working", async () => {
  // A first start of its own, so the introduction is what it shows.
  const program = await startBrowserMode(programs.real);
  const page = await browser.newPage();
  const errors = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  await page.goto(program.address);
  await page.getByRole("button", { name: "Skip" }).waitFor({ timeout: 20000 });
  // A fault in the page: the next element the interpreter creates throws.
  await page.evaluate(() => {
    const create = Document.prototype.createElement;
    Document.prototype.createElement = function () {
      Document.prototype.createElement = create;
      throw new Error("a fault in the page");
    };
  });
  await page.getByRole("button", { name: "Skip" }).click();
  await page.getByText("Welcome back to Kestrova").waitFor({ timeout: 10000 });
  assert.equal(errors.length, 1, errors.join("\n"));
  assert.match(errors[0], /asking for the whole page again/);
  await page.getByRole("button", { name: "Create Account" }).click();
  await page.getByPlaceholder("Full Name").waitFor({ timeout: 10000 });
  await page.close();
  await program.stop();
});

test("a page socket without this run's token is refused", async () => {
  const page = await browser.newPage();
  await page.goto(server.origin + "/dashboard");
  const outcome = (query) =>
    page.evaluate(
      (q) =>
        new Promise((resolve) => {
          const socket = new WebSocket(`ws://${location.host}/__kestrova/ws${q}`);
          socket.onopen = () => (socket.close(), resolve("open"));
          socket.onerror = () => resolve("refused");
        }),
      query,
    );
  const token = new URL(server.address).searchParams.get("token");
  assert.equal(await outcome(""), "refused");
  assert.equal(await outcome("?token="), "refused");
  assert.equal(await outcome("?token=" + "0".repeat(token.length)), "refused");
  assert.equal(await outcome("?token=" + token.slice(0, -1)), "refused");
  await page.close();
});

test("a second page replaces the first and is drawn anew; the first says so and stays out", async () => {
  const first = await browser.newPage();
  await first.goto(server.address);
  await first.locator("#root > *").first().waitFor({ state: "visible", timeout: 20000 });
  const second = await browser.newPage();
  await second.goto(server.address);
  await second.locator("#root > *").first().waitFor({ state: "visible", timeout: 20000 });
  const replaced = first.getByRole("status").filter({ hasText: "Kestrova is open in another tab." });
  await replaced.waitFor({ timeout: 10000 });
  // Past the first page's old reconnection delay: it has not taken the place back.
  await second.waitForTimeout(2500);
  assert.equal(await replaced.count(), 1);
  assert.equal(await second.getByText("Kestrova is open in another tab.").count(), 0);
  await second.locator("#root > *").first().waitFor({ state: "visible" });
  await first.close();
  await second.close();
});

async function assertText(locator, expected) {
  const deadline = Date.now() + 10000;
  let seen;
  while (Date.now() < deadline) {
    seen = await locator.textContent();
    if (seen === expected) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(seen, expected);
}
