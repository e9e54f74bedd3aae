// The started devstack as the end-to-end tests reach it (its env file is named
// by KESTROVA_DEVSTACK_ENV): what the program needs to use it, students made
// through Auth, rows written and read as the service role, and SQL for what
// no student may write.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { loadDevstackEnv } from "../support/devstack-env.mjs";

export const stack = loadDevstackEnv();

// What the program needs to use the devstack, reached at `url`: the stack's
// own address, or a proxy in front of it.
export function devstackProgramEnv(url = stack.SUPABASE_URL) {
  return {
    KESTROVA_SUPABASE_URL: url,
    KESTROVA_SUPABASE_KEY: stack.SUPABASE_ANON_KEY,
    KESTROVA_API_BASE_URL: `${url}/api/`,
  };
}

// The seed's accounts.
export const demoStudent = { email: stack.DEMO_STUDENT_EMAIL, password: stack.DEMO_STUDENT_PASSWORD };
export const demoAgent = { email: stack.DEMO_ADMIN_EMAIL, password: stack.DEMO_ADMIN_PASSWORD };

// An address no student of this or any other run has.
export const uniqueEmail = (what) => `${what}-${Date.now()}-${Math.floor(Math.random() * 1e6)}@example.test`;

// A student account as sign-up makes it (the stack confirms e-mail at once).
export async function createStudent({ email, name, phone, password = "Str0ng-pass!" }) {
  const response = await fetch(`${stack.SUPABASE_URL}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: stack.SUPABASE_ANON_KEY, "Content-Type": "application/json" },
    body: JSON.stringify({ email, password, data: { name, phone } }),
  });
  const body = await response.json();
  const id = body.user?.id ?? body.id;
  if (!response.ok || !id) throw new Error(`sign-up of ${email}: ${response.status} ${JSON.stringify(body)}`);
  return { id, email, password, name };
}

// A REST call as the service role, past every row rule; the rows it answers.
export async function serviceRest(path, { method = "GET", body, headers = {} } = {}) {
  const response = await fetch(`${stack.SUPABASE_URL}/rest/v1/${path}`, {
    method,
    headers: {
      apikey: stack.SUPABASE_SERVICE_ROLE_KEY,
      Authorization: `Bearer ${stack.SUPABASE_SERVICE_ROLE_KEY}`,
      "Content-Type": "application/json",
      Prefer: "return=representation",
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

export async function serviceInsert(table, row) {
  return (await serviceRest(table, { method: "POST", body: row }))[0];
}

// A notification as the platform publishes one; the stored row.
export const publishNotification = (row) => serviceInsert("notifications", row);

// SQL straight to the stack's database, as its owner.
export function sql(text) {
  return execFileSync("psql", [stack.DEVSTACK_DB_URL, "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-c", text], {
    encoding: "utf8",
  }).trim();
}

export const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

// The name of a forty-second video in the stack's media folder (made once):
// longer than the seed's four-second ones, so its download can be watched
// moving and its playback resumed (past five seconds, not within the last ten).
export function longVideo() {
  const name = "e2e-long.mp4";
  const file = join(stack.DEVSTACK_DATA_DIR, "media", name);
  if (!existsSync(file)) {
    execFileSync("ffmpeg", [
      "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=24:duration=40",
      "-f", "lavfi", "-i", "sine=frequency=520:duration=40",
      "-c:v", "libx264", "-preset", "veryfast", "-g", "48", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart", file,
    ]);
  }
  return name;
}
