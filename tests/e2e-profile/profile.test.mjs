// The profile screens and the information pages in Chromium through browser
// mode, against the devstack: a new student changes the picture from a file
// on disk on both profile screens (the header follows at once), has a file
// that only claims to be a picture refused by the server, saves the profile
// and finds it again after a restart. Every screen is shot in both themes.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { after, test } from "node:test";
import {
  checkAccessibility,
  closeOfferBanner,
  createAccount,
  nextDialog,
  openProgram,
  useChromium,
} from "../e2e/program.mjs";
import { devstackProgramEnv, uniqueEmail } from "../e2e/stack.mjs";

const artifacts = process.env.ARTIFACTS;
const home = mkdtempSync(join(tmpdir(), "kestrova-profile-e2e-"));
const programEnv = { XDG_DATA_HOME: join(home, "data"), ...devstackProgramEnv() };
const student = { name: "Profile Tester", email: uniqueEmail("profile-e2e"), password: "Str0ng-pass!" };

// Pictures on disk, as a student would pick them.
const files = join(home, "files");
mkdirSync(files, { recursive: true });
// A real PNG of one colour (the avatar falls back to initials for a broken one).
function pngOf([r, g, b], size = 64) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(size).fill([r, g, b]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array(size).fill(row)));
  return Buffer.concat([
    Buffer.from("89504e470d0a1a0a", "hex"),
    chunk("IHDR", header),
    chunk("IDAT", pixels),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
const redPicture = join(files, "red.png");
writeFileSync(redPicture, pngOf([225, 29, 72]));
const bluePicture = join(files, "blue.png");
writeFileSync(bluePicture, pngOf([37, 99, 235]));
// Named and typed like a picture, but it is text.
const fakePicture = join(files, "holiday.png");
writeFileSync(fakePicture, "this is not a picture at all\n".repeat(20));

useChromium();
after(() => rmSync(home, { recursive: true, force: true }));

// The address of a picture shown (none while the initials stand in).
const pictureIn = (page, selector) =>
  page.evaluate((s) => document.querySelector(s)?.getAttribute("src") ?? null, selector);
const headerPicture = (page) => pictureIn(page, "header .ph-avatar img");

// Picks a file through the system's chooser, opened by the camera button.
async function choosePicture(page, path) {
  const [chooser] = await Promise.all([
    page.waitForEvent("filechooser"),
    page.locator(".camera-button").click(),
  ]);
  assert.equal(chooser.isMultiple(), false);
  await chooser.setFiles(path);
}

async function shoot(page, name) {
  await page.waitForTimeout(450); // transitions and the FAQ slide settle
  for (const theme of ["light", "dark"]) {
    const dark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
    if (dark !== (theme === "dark")) {
      await page.getByRole("button", { name: /Switch to (Light|Dark) Mode/ }).click();
      await page.waitForFunction((want) => document.documentElement.classList.contains("dark") === want, theme === "dark");
      await page.waitForTimeout(300);
    }
    await page.screenshot({ path: join(artifacts, `profile-${name}-${theme}.png`), fullPage: true });
    await checkAccessibility(page, `${name} (${theme})`);
  }
}

// The signed-in frame is ready once the dashboard has loaded and the offer
// that greets every run is put away.
async function signedIn(page) {
  await page.getByRole("button", { name: "Log Out" }).waitFor({ timeout: 15000 });
  await page.getByText("Loading your content...").waitFor({ state: "detached", timeout: 20000 });
  await closeOfferBanner(page);
}

async function signUp(page, dialogs) {
  await page.getByRole("button", { name: "Skip" }).click();
  await page.getByRole("button", { name: "Create Account" }).click();
  const welcome = await nextDialog(dialogs, async () => {
    await createAccount(page, student);
    await signedIn(page);
  });
  assert.equal(welcome, "Your account has been created successfully");
  dialogs.length = 0;
}

test("a student changes the picture on both screens, saves the profile and finds it after a restart", async () => {
  let { page, dialogs, close } = await openProgram(programEnv);
  try {
    await signUp(page, dialogs);
    await page.locator("header .ph-avatar").click();
    await page.getByRole("heading", { name: "Profile Tester" }).waitFor();
    assert.equal(new URL(page.url()).pathname, "/profile");
    await shoot(page, "profile");

    // The profile screen: the picture is stored and the header follows.
    const before = await headerPicture(page);
    assert.equal(await nextDialog(dialogs, () => choosePicture(page, redPicture)), "Profile picture updated!");
    await page.waitForFunction(() => document.querySelector("header .ph-avatar img")?.src.includes("/uploads/"));
    const red = await headerPicture(page);
    assert.notEqual(red, before);
    assert.match(red, /\/uploads\/[A-Za-z0-9]+\.png$/);
    assert.equal(await pictureIn(page, ".profile-card .avatar img"), red);
    // The stored picture really is the file that was chosen.
    const served = Buffer.from(await (await page.request.get(red)).body());
    assert.deepEqual(served, readFileSync(redPicture));

    // A text file named like a picture: the server looks at the bytes.
    const refused = await nextDialog(dialogs, () => choosePicture(page, fakePicture));
    assert.match(refused, /^Failed to upload image\. Please try again\./);
    assert.match(refused, /Only PNG, JPEG, WebP and GIF pictures are accepted/);
    assert.equal(await headerPicture(page), red);

    // The edit screen: a new picture shows at once, the form is saved.
    await page.getByRole("button", { name: "Edit Profile" }).click();
    await page.getByPlaceholder("Enter your full name").waitFor();
    await shoot(page, "editprofile");
    await choosePicture(page, bluePicture);
    await page.waitForFunction((old) => document.querySelector("header .ph-avatar img")?.getAttribute("src") !== old, red);
    const blue = await headerPicture(page);
    assert.match(blue, /\/uploads\/[A-Za-z0-9]+\.png$/);
    assert.equal(dialogs.length, 2); // no message on success here

    await page.getByPlaceholder("Enter your full name").fill("  Profile Renamed  ");
    await page.getByPlaceholder("Enter your phone number").fill("+91 98765 43210");
    await page.getByPlaceholder("Student, Developer, etc.").fill("Learning the guitar");
    const saved = await nextDialog(dialogs, () => page.getByRole("button", { name: "Save Changes" }).click());
    assert.equal(saved, "Profile updated successfully");
    await page.getByRole("heading", { name: "Profile Renamed" }).waitFor();
    assert.equal(new URL(page.url()).pathname, "/profile");

    // Bad input is refused with a message and nothing is stored.
    await page.getByRole("button", { name: "Edit Profile" }).click();
    await page.getByPlaceholder("Enter your phone number").fill("call me maybe");
    const refusal = await nextDialog(dialogs, () => page.getByRole("button", { name: "Save Changes" }).click());
    assert.equal(refusal, "Phone number can only contain digits, spaces, +, - and brackets");
    assert.equal(new URL(page.url()).pathname, "/editprofile");
  } finally {
    await close();
  }

  ({ page, close } = await openProgram(programEnv));
  try {
    await signedIn(page);
    await page.locator("header .ph-avatar").click();
    await page.getByRole("heading", { name: "Profile Renamed" }).waitFor();
    await page.getByRole("button", { name: "Edit Profile" }).click();
    await page.getByPlaceholder("Enter your full name").waitFor();
    assert.equal(await page.getByPlaceholder("Enter your full name").inputValue(), "Profile Renamed");
    assert.equal(await page.getByPlaceholder("Enter your phone number").inputValue(), "+91 98765 43210");
    assert.equal(await page.getByPlaceholder("Student, Developer, etc.").inputValue(), "Learning the guitar");
    assert.match(await headerPicture(page), /\/uploads\/[A-Za-z0-9]+\.png$/);
    assert.equal(await pictureIn(page, ".ep-picture .avatar img"), await headerPicture(page));
  } finally {
    await close();
  }
});

test("the information pages, signed in and signed out, in both themes", async () => {
  const { page, close } = await openProgram(programEnv);
  try {
    await signedIn(page);
    await page.locator("header .ph-avatar").click();
    for (const [row, path, name] of [
      ["FAQ", "/faq", "faq"],
      ["Help & Support", "/help", "help"],
      ["Privacy Policy", "/privacypolicy", "privacy"],
      ["Terms of Service", "/termsofservice", "terms"],
      ["About Us", "/aboutus", "about"],
    ]) {
      await page.getByRole("button", { name: row }).click();
      await page.waitForURL((url) => url.pathname === path);
      if (path === "/faq") {
        await page.getByRole("button", { name: "How do I contact support?" }).click();
        await page.getByText("You can contact support via").waitFor();
      }
      await shoot(page, name);
      await page.getByRole("button", { name: "Back" }).click();
      await page.waitForURL((url) => url.pathname === "/profile");
    }
    // The window's first size: the main actions show without scrolling.
    await page.setViewportSize({ width: 800, height: 600 });
    await shoot(page, "profile-800");
    await page.getByRole("button", { name: "Edit Profile" }).click();
    await page.getByPlaceholder("Enter your full name").waitFor();
    const save = await page.getByRole("button", { name: "Save Changes" }).boundingBox();
    await shoot(page, "editprofile-800");
    assert.ok(save.y + save.height <= 600, `Save Changes ends at ${save.y + save.height}`);

    await page.getByRole("button", { name: "Log Out" }).click();
    await page.getByText("Welcome back to Kestrova").waitFor();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByRole("button", { name: "Privacy Policy" }).click();
    await page.getByText("Kestrova LMS Privacy Policy").waitFor();
    await shoot(page, "privacy-signed-out");
  } finally {
    await close();
  }
});
