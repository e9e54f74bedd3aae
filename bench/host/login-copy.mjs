// Writes the static copy of the login screen that the start-up floor shows:
// the page as the program draws it on a signed-out first start after
// onboarding was seen, taken from Chromium in browser mode, without scripts.
// Its style sheets and pictures keep their addresses (/assets/index.css,
// /logo.png), which the floor serves from the source assets folder.
//
//   node bench/host/login-copy.mjs <program> <output file>
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchChromium, startBrowserMode } from "../../tests/e2e/program.mjs";
import { seedSignedOut } from "./signed-out.mjs";

const [program, output] = process.argv.slice(2);
if (!program || !output) {
  console.error("usage: login-copy.mjs <program> <output file>");
  process.exit(2);
}

const home = mkdtempSync(join(tmpdir(), "kestrova-login-copy-"));
seedSignedOut(join(home, "data"));
const app = await startBrowserMode(program, {
  XDG_DATA_HOME: join(home, "data"),
  XDG_CACHE_HOME: join(home, "cache"),
  // A signed-out start asks the backend nothing; a closed loopback port
  // keeps any stray request off the network.
  KESTROVA_SUPABASE_URL: "http://127.0.0.1:9",
});
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 }, colorScheme: "light" });
  await page.goto(app.address);
  await page.getByRole("button", { name: "LOG IN" }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  const html = await page.evaluate(() => {
    for (const script of document.querySelectorAll("script")) script.remove();
    // The program's own origin, where an address was made absolute.
    const origin = location.origin;
    return document.documentElement.outerHTML.replaceAll(origin, "");
  });
  writeFileSync(output, `<!doctype html>\n${html}\n`);
} finally {
  await browser.close();
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
