// A student of their own and a course of their own on the shared devstack, so
// the learning tests change no figure another test reads: the course is
// unpublished (its buyer still sees it) and the student is new.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

export function readStackEnv(file) {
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

function sql(stack, text) {
  return execFileSync("psql", [stack.DEVSTACK_DB_URL, "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-c", text], {
    encoding: "utf8",
  }).trim();
}

const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

// A longer video than the seed's four-second ones, so resuming (past five
// seconds, not within the last ten) can happen.
function longVideo(stack) {
  const file = join(stack.DEVSTACK_DATA_DIR, "media", "e2e-long.mp4");
  if (!existsSync(file)) {
    execFileSync("ffmpeg", [
      "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=24:duration=40",
      "-f", "lavfi", "-i", "sine=frequency=520:duration=40",
      "-c:v", "libx264", "-preset", "veryfast", "-g", "48", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart", file,
    ]);
  }
  return "e2e-long.mp4";
}

async function signUp(stack, email, password, name, phone) {
  const response = await fetch(`${stack.SUPABASE_URL}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: stack.SUPABASE_ANON_KEY, "content-type": "application/json" },
    body: JSON.stringify({ email, password, data: { name, phone, role: "student" } }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`sign-up failed: ${JSON.stringify(body)}`);
  return body.user?.id ?? body.id;
}

export async function signIn(stack, email, password) {
  const response = await fetch(`${stack.SUPABASE_URL}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: stack.SUPABASE_ANON_KEY, "content-type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`sign-in failed: ${JSON.stringify(body)}`);
  return body.access_token;
}

export async function totalWatchTime(stack, token, userId) {
  const response = await fetch(`${stack.SUPABASE_URL}/rest/v1/rpc/get_student_analytics`, {
    method: "POST",
    headers: { apikey: stack.SUPABASE_ANON_KEY, authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify({ student_id: userId }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`analytics failed: ${JSON.stringify(body)}`);
  return body.total_watch_time;
}

export function progressRows(stack, userId, chapterId) {
  const out = sql(
    stack,
    `select coalesce(json_agg(cp), '[]') from public.chapter_progress cp
      where user_id = ${quote(userId)} and chapter_id = ${quote(chapterId)}`,
  );
  return JSON.parse(out);
}

// The student, their purchase of the course, and the course: a plain video
// with a PDF, an HLS stream, a long video, and a lesson-only chapter.
export async function makeLearner(stack, tag) {
  const email = `learning-${tag}-${Date.now()}@example.test`;
  const password = "Str0ng-pass!";
  const userId = await signUp(stack, email, password, "Meera Learner", "9123456780");
  const media = (file) => `${stack.SUPABASE_URL}/media/${file}`;
  const course = `course-e2e-${tag}-${Date.now()}`;
  const c = (n) => `${course}-ch${n}`;
  sql(
    stack,
    `insert into public.courses (id, title, description, price, is_published)
       values (${quote(course)}, 'Player Test Course', 'For the player tests.', 0, false);
     insert into public.chapters (id, course_id, title, description, position, video_url, duration, is_demo)
       values (${quote(c(1))}, ${quote(course)}, 'Plain Video', 'A **plain** MP4 file.', 1, ${quote(media("intro.mp4"))}, 4, false),
              (${quote(c(2))}, ${quote(course)}, 'Streamed Video', 'An HLS stream.', 2, ${quote(media("hls/intro.m3u8"))}, 4, false),
              (${quote(c(3))}, ${quote(course)}, 'Long Video', 'Forty seconds.', 3, ${quote(media(longVideo(stack)))}, 40, false);
     insert into public.attachments (id, chapter_id, title, name, file_url, file_type)
       values (${quote(course + "-notes")}, ${quote(c(1))}, 'Chapter Notes', 'notes.pdf', ${quote(media("notes.pdf"))}, 'pdf');
     insert into public.purchases (user_id, course_id, amount, status, payment_method)
       values (${quote(userId)}, ${quote(course)}, 0, 'success', 'free');`,
  );
  return { email, password, userId, course, chapters: [c(1), c(2), c(3)] };
}
