// The catalogue as the demo student uses it, in Chromium through browser
// mode against the devstack: open the course list, search, filter by a
// subject and by "Free", sort by price, open a course, then My Learning.
// Screenshots of both screens in the light and dark themes at the window's
// two sizes; then the course list in the real window under Xvfb.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import * as e2e from "../e2e/program.mjs";
import { demoStudent, devstackProgramEnv } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-catalog-e2e-"));
const programEnv = { XDG_DATA_HOME: join(home, "data"), ...devstackProgramEnv() };

let close;
let page;
e2e.useChromium();
before(async () => {
  ({ page, close } = await e2e.openProgram(programEnv));
});
after(async () => {
  await close?.();
  rmSync(home, { recursive: true, force: true });
});

const accessible = (where) => e2e.checkAccessibility(page, where);

// Cards the search or the category leave out stay in the page, hidden.
const shown = (selector) => page.locator(`.catalog-cell:not([hidden]) ${selector}`);
const titles = () => shown(".lc-title").allTextContents();
const prices = () => shown(".lc-price").allTextContents();

async function choose(picker, option) {
  await page.getByRole("button", { name: new RegExp(`^${picker}: `) }).click();
  await page.locator(".picker-option", { has: page.locator(".picker-option-text", { hasText: new RegExp(`^${option}$`) }) }).click();
}

async function shoot(name) {
  for (const dark of [false, true]) {
    const isDark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
    if (isDark !== dark) {
      await page.getByRole("switch", { name: "Dark Mode" }).click();
      await page.waitForFunction((d) => document.documentElement.classList.contains("dark") === d, dark);
    }
    for (const [width, height] of [[800, 600], [1280, 800]]) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(500); // pictures and transitions settle
      await page.screenshot({ path: join(artifacts, `catalog-${name}-${dark ? "dark" : "light"}-${width}.png`) });
    }
  }
  await page.getByRole("switch", { name: "Dark Mode" }).click();
  await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
}

test("the demo student browses the catalogue and finds their courses", async () => {
  await e2e.signIn(page, demoStudent);

  await page.getByRole("button", { name: "Courses", exact: true }).click();
  await page.locator(".list-card").first().waitFor({ timeout: 15000 });
  assert.equal(new URL(page.url()).pathname, "/courses");
  // The seed's thirteen published courses (other suites may add their own).
  assert.ok((await titles()).length >= 13);
  assert.equal(await page.locator(".list-card img[src*='unsplash'], .list-card img[src*='ui-avatars']").count(), 0,
    "pictures from outside services gave way to their stand-ins");
  await accessible("course list");
  await shoot("list");

  // Search by title, letter case aside.
  await page.getByPlaceholder("Search courses...").fill("CHEM");
  await page.waitForFunction(() => document.querySelectorAll(".catalog-cell:not([hidden])").length < 13);
  const found = await titles();
  assert.ok(found.every((t) => t.toLowerCase().includes("chem")), found.join(", "));
  assert.ok(found.includes("Chemistry Basics") && found.includes("Organic Chemistry Essentials"));
  await page.getByRole("button", { name: "Clear search" }).click();

  // A subject, then the free courses, then the cheapest first.
  await page.getByRole("button", { name: /^Category: / }).click();
  await accessible("course list, category panel open");
  await page.keyboard.press("Escape");
  await choose("Category", "Mathematics");
  await page.getByRole("heading", { name: "Mathematics Courses" }).waitFor();
  const maths = await titles();
  // Newest first: Calculus is the younger of the two.
  assert.ok(maths.indexOf("Calculus for Engineers") >= 0, maths.join(", "));
  assert.ok(maths.indexOf("Calculus for Engineers") < maths.indexOf("Algebra Foundations"), maths.join(", "));
  await choose("Category", "Free");
  await page.getByRole("heading", { name: "Free Courses" }).waitFor();
  assert.deepEqual(new Set(await prices()), new Set(["Free"]));
  const free = await titles();
  for (const title of ["Algebra Foundations", "Cell Biology Crash Course", "Everyday English Vocabulary", "Chemistry Basics"]) {
    assert.ok(free.includes(title), `${title} among ${free.join(", ")}`);
  }
  await choose("Category", "All");
  await choose("Sort By", "Price: Low to High");
  // The cards are in order once the new order is drawn.
  const ascending = () => {
    const values = [...document.querySelectorAll(".catalog-cell:not([hidden]) .lc-price")]
      .map((p) => (p.textContent === "Free" ? 0 : Number(p.textContent.replace(/[^0-9.]/g, ""))));
    return values.length > 1 && values.every((v, i) => i === 0 || values[i - 1] <= v);
  };
  await page.waitForFunction(ascending, undefined, { timeout: 5000 });
  await accessible("course list, sorted");

  // The expired enrolment asks about renewal (accepted: the support chat opens).
  const expired = shown(".list-card.expired");
  assert.equal(await expired.count(), 1);
  await expired.getByRole("button", { name: "Renew Access" }).click();
  await page.waitForURL(/\/chatdetail$/);
  await page.goBack();
  await page.locator(".list-card").first().waitFor();

  // A course opens its details.
  await shown(".list-card").filter({ hasText: "Ray and Wave Optics" }).click();
  await page.waitForURL(/\/coursedetails$/);
  await accessible("course details");

  // My Learning: the demo student's five courses, one of them expired.
  await page.getByRole("button", { name: "My Learning" }).click();
  await page.locator(".mc-card").first().waitFor({ timeout: 15000 });
  await page.getByRole("heading", { name: "My Courses" }).waitFor();
  const mine = await page.locator(".mc-title").allTextContents();
  assert.ok(mine.includes("Mechanics for Class 12"), mine.join(", "));
  await accessible("my courses");
  await shoot("mycourses");
  await page.getByRole("button", { name: "Completed" }).click();
  await page.waitForTimeout(200);
  await page.screenshot({ path: join(artifacts, "catalog-mycourses-completed.png") });
});

test("the real window shows the course list with its cards", async () => {
  // A new start on the same data folder, at the window's size, greets the
  // student with the offer: where its button and the sidebar's entries sit,
  // the entries at their left padding, the button left of its text.
  await close();
  ({ page, close } = await e2e.openProgram(programEnv, { viewport: { width: 800, height: 600 } }));
  const at = async (locator, dx) => {
    const box = await locator.boundingBox();
    return [Math.round(box.x + dx(box.width)), Math.round(box.y + box.height / 2)].map(String);
  };
  const entry = (name) => at(page.getByRole("button", { name, exact: true }), () => 5);
  const gotIt = page.getByRole("dialog").getByRole("button", { name: "Got it!" });
  const points = [
    ...(await entry("Courses")),
    ...(await entry("Dashboard")),
    ...(await at(gotIt, (width) => width / 2 - 90)),
  ];
  await close();
  close = undefined;
  // The session signed in above lives in the data folder the window starts with.
  await promisify(execFile)(process.env.WINDOW_SCRIPT, [e2e.programs.real, artifacts, ...points], {
    env: { ...process.env, ...programEnv },
    timeout: 150000,
  }).catch((error) => {
    throw new Error(`${error.message}\n${error.stdout}${error.stderr}`);
  });
});
