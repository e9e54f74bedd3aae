// A student of their own and a course of their own on the shared devstack, so
// the learning tests change no figure another test reads: the course is
// unpublished (its buyer still sees it) and the student is new.
import { createStudent, longVideo, quote, sql, stack, uniqueEmail } from "../e2e/stack.mjs";

// The access token of a password sign-in through Auth.
export async function accessToken({ email, password }) {
  const response = await fetch(`${stack.SUPABASE_URL}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: stack.SUPABASE_ANON_KEY, "content-type": "application/json" },
    body: JSON.stringify({ email, password }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`sign-in failed: ${JSON.stringify(body)}`);
  return body.access_token;
}

export async function totalWatchTime(token, userId) {
  const response = await fetch(`${stack.SUPABASE_URL}/rest/v1/rpc/get_student_analytics`, {
    method: "POST",
    headers: { apikey: stack.SUPABASE_ANON_KEY, authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify({ student_id: userId }),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`analytics failed: ${JSON.stringify(body)}`);
  return body.total_watch_time;
}

export function progressRows(userId, chapterId) {
  const out = sql(
    `select coalesce(json_agg(cp), '[]') from public.chapter_progress cp
      where user_id = ${quote(userId)} and chapter_id = ${quote(chapterId)}`,
  );
  return JSON.parse(out);
}

// The student, their purchase of the course, and the course: a plain video
// with a PDF, an HLS stream, a long video, and a lesson-only chapter.
export async function makeLearner(tag) {
  const { id: userId, email, password } = await createStudent({
    email: uniqueEmail(`learning-${tag}`),
    name: "Meera Learner",
    phone: "9123456780",
  });
  const media = (file) => `${stack.SUPABASE_URL}/media/${file}`;
  const course = `course-e2e-${tag}-${Date.now()}`;
  const c = (n) => `${course}-ch${n}`;
  sql(
    `insert into public.courses (id, title, description, price, is_published)
       values (${quote(course)}, 'Player Test Course', 'For the player tests.', 0, false);
     insert into public.chapters (id, course_id, title, description, position, video_url, duration, is_demo)
       values (${quote(c(1))}, ${quote(course)}, 'Plain Video', 'A **plain** MP4 file.', 1, ${quote(media("intro.mp4"))}, 4, false),
              (${quote(c(2))}, ${quote(course)}, 'Streamed Video', 'An HLS stream.', 2, ${quote(media("hls/intro.m3u8"))}, 4, false),
              (${quote(c(3))}, ${quote(course)}, 'Long Video', 'Forty seconds.', 3, ${quote(media(longVideo()))}, 40, false);
     insert into public.attachments (id, chapter_id, title, name, file_url, file_type)
       values (${quote(course + "-notes")}, ${quote(c(1))}, 'Chapter Notes', 'notes.pdf', ${quote(media("notes.pdf"))}, 'pdf');
     insert into public.purchases (user_id, course_id, amount, status, payment_method)
       values (${quote(userId)}, ${quote(course)}, 0, 'success', 'free');`,
  );
  return { email, password, userId, course, chapters: [c(1), c(2), c(3)] };
}
