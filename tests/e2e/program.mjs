// Starts the program in browser mode for a test and stops it afterwards.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { startSilentBackend } from "./silent-backend.mjs";

// The program, and the host with a stand-in front end that draws one text
// field (for the typing round trip, which needs a field the real screens only
// show after sign-in).
export const programs = { real: process.env.KESTROVA_BIN, stub: process.env.KESTROVA_STUB_BIN };

// The devstack's addresses and keys, from the env file its test fixture
// writes (KESTROVA_DEVSTACK_ENV), and what the program needs to use it.
export function readDevstackEnv(file = process.env.KESTROVA_DEVSTACK_ENV) {
  return Object.fromEntries(
    readFileSync(file, "utf8")
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => {
        const at = line.indexOf("=");
        return [line.slice(0, at), line.slice(at + 1).replace(/^'(.*)'$/, "$1")];
      }),
  );
}
export function devstackProgramEnv(stack) {
  return {
    KESTROVA_SUPABASE_URL: stack.SUPABASE_URL,
    KESTROVA_SUPABASE_KEY: stack.SUPABASE_ANON_KEY,
    KESTROVA_API_BASE_URL: stack.API_BASE_URL,
  };
}

// Inserts a notification as the platform publishes one, with the service role,
// straight to the stack; returns the stored row.
export async function publishNotification(stack, row) {
  const response = await fetch(`${stack.SUPABASE_URL}/rest/v1/notifications`, {
    method: "POST",
    headers: {
      apikey: stack.SUPABASE_SERVICE_ROLE_KEY,
      Authorization: `Bearer ${stack.SUPABASE_SERVICE_ROLE_KEY}`,
      "Content-Type": "application/json",
      Prefer: "return=representation",
    },
    body: JSON.stringify(row),
  });
  const body = await response.text();
  if (response.status !== 201) throw new Error(`publishing a notification: ${response.status} ${body}`);
  return JSON.parse(body)[0];
}

// Each run gets a private data folder, so no stored state leaks between tests.
// With `restoring`, the program finds a stored session and a backend that
// never answers, so it stays on its start-up spinner.
export async function startBrowserMode(program, extraEnv = {}, { restoring = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), "kestrova-e2e-"));
  const backend = restoring ? await startSilentBackend(join(home, "data")) : null;
  const child = spawn(program, ["--browser", "--port", "0"], {
    env: {
      ...process.env,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      ...(backend ? { KESTROVA_SUPABASE_URL: backend.url } : {}),
      ...extraEnv,
    },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const address = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no address printed: ${out}`)), 20000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = out.match(/open (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`program exited with ${code}: ${out}`)));
  });
  const stop = async () => {
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await exited;
    await backend?.close();
    rmSync(home, { recursive: true, force: true });
  };
  return { address, origin: new URL(address).origin, stop };
}

// Debian's Chromium, started the way this machine needs (as root, no GPU).
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// axe-core's audit of what the page shows now. Findings of impact "serious"
// or "critical" fail the test, listed with the elements they concern, so a
// screen can't land with a control that has no name, a label that does not
// match it, or text too faint to read.
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

export async function checkAccessibility(page, what = page.url()) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) {
    await page.addScriptTag({ content: axeSource });
  }
  const violations = await page.evaluate(async () => {
    // Colours are judged once they have settled (a theme switch fades):
    // two frames for pending style changes to start their transitions, then
    // every finite one ends. Spinners turn for ever and are left out.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const settling = document.getAnimations()
      .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
      .map((a) => a.finished.catch(() => {}));
    await Promise.race([Promise.all(settling), new Promise((resolve) => setTimeout(resolve, 2000))]);
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        nodes: v.nodes.slice(0, 5).map((n) => `${n.target.join(" ")}: ${n.failureSummary}`),
      }));
  });
  if (violations.length) {
    const lines = violations.flatMap((v) => [`${v.impact} ${v.id}: ${v.help}`, ...v.nodes.map((n) => `  ${n}`)]);
    throw new Error(`accessibility findings on ${what}:\n${lines.join("\n")}`);
  }
}

// Every opening of the signed-in frame may greet the student with the newest
// offer (the seed always has one); tests that are not about it close it.
export async function closeOfferBanner(page) {
  await page.getByRole("dialog").getByRole("button", { name: "Got it!" }).click();
  await page.getByRole("dialog").waitFor({ state: "detached" });
}
