// The player's everyday controls in Chromium through browser mode, against the
// devstack, at the window's first size: the speed on the control bar (the
// video's rate, pitch kept, remembered), each key and the note it shows, the
// stream's captions turned on and off, and the card that leads to the next
// item, with Cancel. Screenshots light and dark; axe-core on each.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { checkAccessibility, closeOfferBanner, logIn, openProgram, until, useChromium } from "../e2e/program.mjs";
import { devstackProgramEnv } from "../e2e/stack.mjs";
import { makeLearner } from "../e2e-learning/fixture.mjs";

const artifacts = process.env.ARTIFACTS;
let close, page, learner;

useChromium();
before(async () => {
  // Chapters: a plain 4 s video, the captioned HLS stream, a 40 s video.
  learner = await makeLearner("controls");
  const routes = learner.chapters.map((chapterId, i) => ({
    label: `chapter ${i + 1}`,
    path: "/chapterplayer",
    state: { courseId: learner.course, chapterId, courseTitle: "Player Test Course" },
  }));
  ({ page, close } = await openProgram(
    { ...devstackProgramEnv(), KESTROVA_E2E_ROUTES: JSON.stringify(routes) },
    { viewport: { width: 800, height: 600 } },
  ));
  await logIn(page, learner);
  await page.getByRole("button", { name: "e2e: chapter 1" }).waitFor({ timeout: 15000 });
  await closeOfferBanner(page);
  await page.addStyleTag({ content: ".e2e-launcher{display:none!important}" });
});

after(() => close?.());

// The launcher's buttons are hidden for the screenshots; they still work.
const open = async (n, title) => {
  await page.getByRole("button", { name: `e2e: chapter ${n}`, exact: true, includeHidden: true }).dispatchEvent("click");
  await page.getByRole("heading", { name: title }).first().waitFor();
};
const media = () =>
  page.evaluate(() => {
    const v = document.querySelector(".cp-media video");
    return (
      v && {
        time: v.currentTime,
        duration: v.duration,
        paused: v.paused,
        rate: v.playbackRate,
        pitch: v.preservesPitch,
        volume: v.volume,
        muted: v.muted,
        captions: [...v.textTracks].map((t) => t.mode),
        cues: v.textTracks[0]?.cues?.length ?? 0,
      }
    );
  });
const playing = () => until("playback", async () => (await media())?.time > 0.3 && media());
const rateLabel = () => page.locator(".mp-rate").evaluate((s) => s.selectedOptions[0].textContent);
const hint = (text) => page.locator(".cp-key-hint", { hasText: text }).waitFor({ timeout: 5000 });
// Keys go where the student's focus is: nowhere in particular.
const press = async (key) => {
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press(key);
};
async function shoot(name) {
  await page.mouse.move(500, 200);
  await page.mouse.move(510, 210);
  await page.waitForTimeout(350);
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
}
async function audit(what) {
  // Measured once the completion button has stopped fading in.
  await page.locator(".cp-complete").focus();
  await checkAccessibility(page, what);
}

test("the speed on the control bar sets the video's rate and is remembered", async () => {
  await open(3, "Long Video");
  await playing();
  assert.equal(await rateLabel(), "1×");
  await page.getByRole("combobox", { name: "Playback speed" }).selectOption("1.5");
  await until("the new rate", async () => (await media()).rate === 1.5);
  assert.equal((await media()).pitch, true);
  assert.equal(await rateLabel(), "1.5×");
  // Another item, and the same item opened again, play at the student's speed.
  await open(1, "Plain Video");
  await until("the rate kept", async () => (await media())?.rate === 1.5);
  await open(3, "Long Video");
  await until("the rate kept", async () => (await media())?.rate === 1.5);
  assert.equal(await rateLabel(), "1.5×");
  await shoot("player-speed-light");
  await audit("player with the speed chosen");
});

test("each key does its part and says so over the video", async () => {
  await open(3, "Long Video");
  await playing();
  const at = async () => (await media()).time;

  await press("Shift+<");
  await hint("1.25×");
  await until("1.25", async () => (await media()).rate === 1.25 && (await rateLabel()) === "1.25×");
  await press("Shift+<");
  await hint("1×");
  await until("1", async () => (await media()).rate === 1);
  await press("Shift+>");
  await hint("1.25×");
  await until("1.25 again", async () => (await media()).rate === 1.25);

  await press("k");
  await hint("Pause");
  await until("paused", async () => (await media()).paused);
  await press("Space");
  await hint("Play");
  await until("playing", async () => !(await media()).paused);
  await press("k");
  await until("paused again", async () => (await media()).paused);

  await press("5");
  await until("the middle", async () => Math.abs((await at()) - 20) < 0.5);
  await hint("0:20");
  for (const [key, note, delta] of [
    ["l", "+10 s", 10],
    ["j", "−10 s", -10],
    ["ArrowRight", "+5 s", 5],
    ["ArrowLeft", "−5 s", -5],
  ]) {
    const from = await at();
    await press(key);
    await hint(note);
    await until(`${key} seeks`, async () => Math.abs((await at()) - (from + delta)) < 0.5);
  }
  await press("0");
  await until("the start", async () => (await at()) < 0.5);

  await press("ArrowDown");
  await hint("Volume 90%");
  await until("quieter", async () => Math.abs((await media()).volume - 0.9) < 0.01);
  await press("ArrowUp");
  await hint("Volume 100%");
  await until("louder", async () => (await media()).volume === 1);
  const muted = (await media()).muted;
  await press("m");
  await hint(muted ? "Sound on" : "Muted");
  await until("mute turned", async () => (await media()).muted === !muted);

  await press("f");
  await hint("Full screen");
  await until("full screen", () => page.evaluate(() => !!document.fullscreenElement));
  await press("f");
  await until("back from full screen", () => page.evaluate(() => !document.fullscreenElement));

  await press("Shift+?");
  const dialog = page.getByRole("dialog", { name: "Keyboard shortcuts" });
  await dialog.waitFor();
  await dialog.getByText("Jump to that tenth of the video").waitFor();
  await shoot("player-keys-light");
  await checkAccessibility(page, "keyboard shortcuts");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });

  // Typing in a field is typing: the player's keys stay out of it.
  const before = await media();
  await page.getByRole("combobox", { name: "Playback speed" }).focus();
  await page.keyboard.press("k");
  await page.waitForTimeout(400);
  assert.equal((await media()).paused, before.paused);
});

test("the stream's captions show and hide with CC, and a video without them has no CC", async () => {
  await open(1, "Plain Video");
  await playing();
  await page.waitForTimeout(500);
  assert.equal(await page.getByRole("button", { name: "CC captions" }).isVisible(), false);

  await open(2, "Streamed Video");
  const cc = page.getByRole("button", { name: "CC captions" });
  await cc.waitFor();
  await playing();
  assert.equal(await cc.getAttribute("aria-pressed"), "false");
  await cc.click();
  await until("captions showing", async () => (await media()).captions.includes("showing"));
  assert.equal(await cc.getAttribute("aria-pressed"), "true");
  await until("the cues", async () => (await media()).cues === 2);
  await page.getByRole("button", { name: "Switch to Dark Mode" }).click();
  await page.evaluate(() => (document.querySelector(".cp-media video").currentTime = 0.5));
  await shoot("player-captions-dark");
  await audit("player with captions, dark");
  await cc.click();
  await until("captions hidden", async () => !(await media()).captions.includes("showing"));
  assert.equal(await cc.getAttribute("aria-pressed"), "false");
});

test("an ended item offers the next one, which starts unless cancelled", async () => {
  await open(1, "Plain Video");
  const card = page.locator(".cp-up-next");
  await card.getByText("Up next: Streamed Video").waitFor({ timeout: 15000 });
  await shoot("player-up-next-dark");
  await audit("up-next card, dark");
  await card.getByRole("button", { name: "Cancel" }).click();
  await card.waitFor({ state: "detached" });
  await page.waitForTimeout(6000);
  assert.equal(await page.locator(".cp-heading").textContent(), "Plain Video");

  await page.getByRole("button", { name: "Switch to Light Mode" }).click();
  await page.evaluate(() => document.querySelector(".cp-media video").play());
  await card.getByText("Up next: Streamed Video").waitFor({ timeout: 15000 });
  await shoot("player-up-next-light");
  await page.locator(".cp-heading", { hasText: "Streamed Video" }).waitFor({ timeout: 10000 });
  await card.waitFor({ state: "detached" });
});

test("the resume notice stays clear of the lesson's buttons at 800 × 600", async () => {
  await open(3, "Long Video");
  await playing();
  await press("5");
  // Past the middle and played on long enough that the position is kept (it
  // is written every few seconds of playback, not on the jump itself).
  await until("the middle, kept", async () => (await media()).time > 26);
  await open(1, "Plain Video");
  await open(3, "Long Video");
  const notice = page.locator(".cp-resume");
  await notice.getByText(/^Resumed at 0:\d\d$/).waitFor();
  await page.mouse.move(500, 200);
  // The last item: Prev and the completion button.
  const buttons = page.locator(".cp-overlay.shown");
  await buttons.getByText("Prev").waitFor();
  const a = await notice.boundingBox();
  const b = await buttons.boundingBox();
  const apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
  assert.ok(apart, `notice ${JSON.stringify(a)} and the buttons ${JSON.stringify(b)} overlap`);
  await shoot("player-resume-light");
});

test("Ctrl+K in the player opens the course search", async () => {
  await open(3, "Long Video");
  await press("Control+k");
  await page.waitForURL(/\/dashboard$/);
});
