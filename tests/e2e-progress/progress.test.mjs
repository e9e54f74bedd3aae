// A student who finished a course, in Chromium through browser mode against
// the devstack: the dashboard greets them and changes live when a live class
// or a notification changes, the bell counts a notification the platform
// inserts, and the certificate appears on the analytics and certificates
// screens and downloads as a PDF into the downloads folder.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, closeOfferBanner, logIn, openProgram, useChromium } from "../e2e/program.mjs";
import { createStudent, devstackProgramEnv, publishNotification, serviceRest, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-progress-e2e-"));
const downloads = join(home, "Downloads here");

// A student who bought the free algebra course and completed all its chapters,
// so the platform issued a certificate. Two blanks between the words of the
// name: the file name joins them with one "_".
async function seedStudent() {
  const student = await createStudent({ email: uniqueEmail("progress-e2e"), name: "Priya  Raman" });
  const { id, name, email } = student;
  await serviceRest("users", {
    method: "POST",
    headers: { Prefer: "resolution=merge-duplicates,return=representation" },
    body: { id, name, email, role: "student" },
  });
  await serviceRest("purchases", {
    method: "POST",
    body: { user_id: id, course_id: "course-maths-algebra", amount: 0, status: "success", payment_method: "free" },
  });
  const chapters = await serviceRest("chapters?select=id&course_id=eq.course-maths-algebra");
  await serviceRest("chapter_progress", {
    method: "POST",
    body: chapters.map((c) => ({
      user_id: id, course_id: "course-maths-algebra", chapter_id: c.id, is_completed: true, watch_time_seconds: 1900,
    })),
  });
  const [certificate] = await serviceRest(`certificates?select=*&user_id=eq.${id}`);
  assert.ok(certificate, "the platform issued the certificate");
  return { ...student, number: certificate.certificate_number };
}

let student;
let liveChapter;
useChromium();
before(async () => {
  mkdirSync(join(home, "config"), { recursive: true });
  writeFileSync(join(home, "config", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  student = await seedStudent();
  [liveChapter] = await serviceRest("chapters?select=id,title,live_status,live_ends_at&id=eq.ch-mech-live");
});
after(async () => {
  // The seeded live class goes back to how the seed left it.
  if (liveChapter) {
    await serviceRest("chapters?id=eq.ch-mech-live", {
      method: "PATCH",
      body: { live_status: liveChapter.live_status, live_ends_at: liveChapter.live_ends_at },
    });
  }
  rmSync(home, { recursive: true, force: true });
});

async function screenshots(page, screen) {
  for (const theme of ["light", "dark"]) {
    const dark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
    if (dark !== (theme === "dark")) {
      await page.getByRole("switch", { name: "Dark Mode" }).click();
      await page.waitForFunction((want) => document.documentElement.classList.contains("dark") === want, theme === "dark");
    }
    await page.waitForTimeout(600);
    await page.screenshot({ path: join(artifacts, `progress-${screen}-${theme}.png`) });
    await checkAccessibility(page, `${screen}, ${theme}`);
  }
  await page.getByRole("switch", { name: "Dark Mode" }).click();
  await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
}

function pdfsIn(folder) {
  return existsSync(folder) ? readdirSync(folder).filter((f) => f.endsWith(".pdf")).sort() : [];
}

async function waitForFile(folder, file) {
  const end = Date.now() + 20000;
  while (Date.now() < end) {
    if (pdfsIn(folder).includes(file)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${file} never appeared in ${folder}: ${pdfsIn(folder).join(", ")}`);
}

test("a student with a finished course: live dashboard, analytics and certificate PDFs", async () => {
  const { page, close } = await openProgram({
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    HOME: home,
    ...devstackProgramEnv(),
  });
  try {
    await logIn(page, student);

    // The dashboard, once its overlay has gone.
    await page.getByText("Priya 👋", { exact: false }).waitFor({ timeout: 20000 });
    await page.getByText("Loading your content...").waitFor({ state: "detached", timeout: 20000 });
    await closeOfferBanner(page);
    await page.getByRole("heading", { name: "Continue Learning" }).waitFor();
    assert.equal(await page.locator(".dash-streak").innerText(), "1");
    await page.getByText("You have completed 3 out of 3 chapters across all your 1 enrolled courses.").waitFor();
    await screenshots(page, "dashboard");

    // Live: a class goes on air and a notification arrives; the bell counts it.
    const badge = page.locator(".dash-top .badge");
    const before = (await badge.count()) ? Number(await badge.innerText()) : 0;
    await serviceRest("chapters?id=eq.ch-mech-live", {
      method: "PATCH",
      body: { live_status: "LIVE", live_ends_at: new Date(Date.now() + 3600e3).toISOString() },
    });
    const card = page.locator(".dash-live", { hasText: liveChapter.title });
    await card.getByText("LIVE NOW").waitFor({ timeout: 15000 });
    await card.getByRole("button", { name: "Join Live Class" }).waitFor();
    await publishNotification({ title: "Your certificate is ready", message: "Download it any time.", type: "user", user_id: student.id });
    await page.locator(".dash-notes").getByText("Your certificate is ready").waitFor({ timeout: 15000 });
    await page.waitForFunction(
      (want) => Number(document.querySelector(".dash-top .badge")?.textContent ?? 0) === want,
      before + 1,
      { timeout: 15000 },
    );
    await page.screenshot({ path: join(artifacts, "progress-dashboard-live.png") });
    // The notification also popped up; closing it marks it read.
    await page.getByRole("dialog").getByRole("button", { name: "Close" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });

    // Ctrl+K opens the search; Escape closes it.
    await page.keyboard.press("Control+k");
    await page.getByRole("dialog", { name: "Search courses" }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("placeholder") === "Search courses...");
    await page.keyboard.type("alge");
    await page.getByText(/^Search Results \(\d+\)$/).waitFor();
    await page.getByRole("heading", { name: "Algebra Foundations" }).first().waitFor();
    await checkAccessibility(page, "dashboard search");
    await page.keyboard.press("Escape");
    await page.getByRole("heading", { name: "Continue Learning" }).waitFor();

    // Analytics: the course is done and its certificate opens.
    await page.getByRole("button", { name: "Analytics" }).click();
    await page.getByRole("heading", { name: "My Analytics" }).waitFor();
    await page.getByText("3 of 3 Chapters").waitFor({ timeout: 15000 });
    await screenshots(page, "analytics");
    await page.getByRole("button", { name: "View Certificate" }).click();
    const dialog = page.getByRole("dialog", { name: "Certificate" });
    await dialog.getByText(`ID: ${student.number}`).waitFor();
    await checkAccessibility(page, "certificate dialog");
    const file = `Certificate_Priya_Raman_${student.number}.pdf`;
    await dialog.getByRole("button", { name: "Download PDF" }).click();
    await waitForFile(downloads, file);
    await page.getByText(`Saved ${file} to ${downloads}.`).waitFor();
    await dialog.getByRole("button", { name: "Close" }).click();

    // Certificates: the same certificate, saved again beside the first.
    await page.getByRole("button", { name: "Certificates" }).click();
    await page.getByRole("heading", { name: "Algebra Foundations" }).waitFor({ timeout: 15000 });
    await page.getByText(`ID: ${student.number}`).waitFor();
    await screenshots(page, "certificates");
    await page.getByRole("button", { name: "Download PDF for Algebra Foundations" }).click();
    const second = `Certificate_Priya_Raman_${student.number} (1).pdf`;
    await waitForFile(downloads, second);
    for (const saved of [file, second]) {
      const bytes = readFileSync(join(downloads, saved));
      assert.equal(bytes.subarray(0, 5).toString(), "%PDF-");
      assert.match(bytes.toString("latin1"), /\/MediaBox \[ ?0 0 2816 2176 ?\]/);
    }
    await page.setViewportSize({ width: 800, height: 600 });
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(artifacts, "progress-certificates-800.png") });
    await page.getByRole("button", { name: "Dashboard" }).click();
    await page.getByText("Loading your content...").waitFor({ state: "detached", timeout: 20000 });
    await page.screenshot({ path: join(artifacts, "progress-dashboard-800.png") });
  } finally {
    await close();
  }
});
