// Every read shape the client sends, through the official client, as the
// demo student and signed out.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { client, demoStudent, isoNow, seed } from './lib/stack.js';

const courseColumns = 'id, title, description, price, thumbnail_url, teacher_id, is_published, created_at, ' +
  'expiry_days, purchases_count, is_featured, video_subject, instructor_name, is_enrollment_closed';
const chapterColumns = 'id, course_id, title, description, is_demo, position, video_url, duration, is_live, ' +
  'live_starts_at, live_ends_at, live_status, attachments (*), lessons (*)';

let db;
before(async () => { db = (await demoStudent()).client; });

describe('catalogue', () => {
  it('lists published courses with teacher, chapters, lessons and attachments, newest first', async () => {
    for (const c of [client(), db]) {
      const { data, error } = await c.from('courses')
        .select(`${courseColumns}, teacher:profiles!teacher_id (name, profile_image), chapters (${chapterColumns})`)
        .eq('is_published', true).order('created_at', { ascending: false });
      assert.equal(error, null);
      assert.equal(data.length, seed.publishedCourses);
      const times = data.map((row) => Date.parse(row.created_at));
      assert.deepEqual(times, [...times].sort((a, b) => b - a));
      const mechanics = data.find((row) => row.id === 'course-physics-mechanics');
      assert.deepEqual(mechanics.teacher, { name: 'Dr. Rohan Iyer', profile_image: mechanics.teacher.profile_image });
      const intro = mechanics.chapters.find((ch) => ch.id === 'ch-mech-1');
      assert.equal(intro.lessons.length, 2);
      assert.deepEqual(intro.attachments.map((a) => a.file_type).sort(), ['odt', 'pdf']);
      assert.equal(Number(mechanics.price), 499);
    }
  });

  it('reads every review rating', async () => {
    const { data, error } = await db.from('course_reviews').select('course_id, rating');
    assert.equal(error, null);
    assert.ok(data.length >= 6);
    assert.ok(data.every((row) => Object.keys(row).length === 2));
  });

  it('reads one course with instructor, teacher and chapters as a single row', async () => {
    const { data, error } = await db.from('courses')
      .select(`${courseColumns}, instructor_id, instructors (name, profile_image, bio), ` +
        `teacher:profiles!teacher_id (name, profile_image, bio), chapters (${chapterColumns})`)
      .eq('id', 'course-physics-mechanics').single();
    assert.equal(error, null);
    assert.equal(data.instructors.name, 'Dr. Rohan Iyer');
    assert.ok(data.teacher.bio.length > 0);
    assert.equal(data.chapters.length, 4);
  });

  it('reads reviews with their reviewer, newest first', async () => {
    const { data, error } = await db.from('course_reviews').select('*, user:profiles(name, profile_image)')
      .eq('course_id', 'course-physics-mechanics').order('created_at', { ascending: false });
    assert.equal(error, null);
    assert.equal(data.length, 3);
    assert.equal(data[0].user.name, 'Vikram Singh');
  });

  it('reads a chapter with its attachments and lessons, and a course with nested chapters', async () => {
    const chapter = await db.from('chapters').select('*, attachments(*), lessons(*)').eq('id', 'ch-mech-2').single();
    assert.equal(chapter.error, null);
    assert.equal(chapter.data.lessons.length, 3);
    const course = await db.from('courses').select('*, chapters(*, lessons(*))').eq('id', 'course-physics-mechanics').single();
    assert.equal(course.error, null);
    assert.ok(course.data.chapters.every((ch) => Array.isArray(ch.lessons)));
  });

  it('reads published live classes with their course, soonest first', async () => {
    const { data, error } = await db.from('chapters').select('*, courses(id, title, thumbnail_url)')
      .eq('is_live', true).eq('is_published', true).order('live_starts_at', { ascending: true });
    assert.equal(error, null);
    assert.deepEqual(data.map((ch) => ch.live_status), ['ENDED', 'LIVE', 'SCHEDULED']);
    assert.equal(data[1].courses.title, 'Python Programming Bootcamp');
  });

  it('reads the instructor of a course for its certificate', async () => {
    const { data, error } = await db.from('courses').select('instructor_id, instructors(name, signature_url)')
      .eq('id', 'course-maths-algebra').single();
    assert.equal(error, null);
    assert.match(data.instructors.signature_url, /\/media\/signature\.png$/);
  });

  it('reads whether enrolment is open', async () => {
    const { data, error } = await db.from('courses').select('is_enrollment_closed, expiry_days')
      .eq('id', 'course-english-grammar').single();
    assert.equal(error, null);
    assert.deepEqual(data, { is_enrollment_closed: true, expiry_days: 90 });
  });
});

describe('offers', () => {
  it('finds a coupon by its upper-cased code, active and unexpired, with its course title', async () => {
    const lookup = (code) => db.from('offers').select('*, courses:course_id(title)')
      .eq('code', code.trim().toUpperCase()).eq('is_active', true).gt('expiry_date', isoNow()).maybeSingle();
    const bound = await lookup('  physics25 ');
    assert.equal(bound.error, null);
    assert.equal(bound.data.courses.title, 'Mechanics for Class 12');
    const global = await lookup('welcome10');
    assert.equal(global.data.courses, null);
    for (const code of ['SUMMER20', 'OLD15', 'NOSUCH']) {
      const none = await lookup(code);
      assert.deepEqual([none.error, none.data], [null, null], code);
    }
  });

  it('reads the newest active offer and the coupons by expiry', async () => {
    const newest = await db.from('offers').select('*').eq('is_active', true).gt('expiry_date', isoNow())
      .order('created_at', { ascending: false }).limit(1);
    assert.equal(newest.error, null);
    assert.equal(newest.data[0].code, 'WELCOME10');
    const coupons = await db.from('offers').select('*').eq('is_active', true).gte('expiry_date', isoNow())
      .order('expiry_date', { ascending: true });
    const expiries = coupons.data.map((o) => Date.parse(o.expiry_date));
    assert.deepEqual(expiries, [...expiries].sort((a, b) => a - b));
    assert.ok(coupons.data.some((o) => o.code === null));
  });
});

describe('the demo student', () => {
  it('reads the profile, maybe-single', async () => {
    const { data, error } = await db.from('users')
      .select('id, name, email, role, profile_image, phone, address, bio, class_name, streak_count')
      .eq('id', seed.student).maybeSingle();
    assert.equal(error, null);
    assert.equal(data.role, 'student');
    assert.equal(data.class_name, 'Class 12');
  });

  it('reads enrolled courses with embedded course, teacher and chapters', async () => {
    const { data, error } = await db.from('purchases')
      .select('expiry_date, created_at, course:courses (id, title, description, price, thumbnail_url, teacher_id, ' +
        'is_published, created_at, expiry_days, is_featured, video_subject, instructor_name, ' +
        'teacher:profiles!teacher_id (name, profile_image), chapters (id, duration))')
      .eq('user_id', seed.student).eq('status', 'success');
    assert.equal(error, null);
    assert.ok(data.length >= 5);
    assert.ok(data.every((row) => row.course && Array.isArray(row.course.chapters)));
  });

  it('checks access with limit 1 and maybe-single', async () => {
    const access = await db.from('purchases').select('id, status, expiry_date, subscription_status')
      .eq('user_id', seed.student).eq('course_id', 'course-economics-micro').eq('status', 'success').limit(1);
    assert.equal(access.error, null);
    assert.equal(access.data[0].subscription_status, 'expired');
    const lookup = await db.from('purchases').select('*').eq('course_id', 'course-physics-mechanics')
      .eq('user_id', seed.student).eq('status', 'success').maybeSingle();
    assert.equal(lookup.data.provider, 'razorpay');
  });

  it('reads the payment history with course titles, newest first', async () => {
    const { data, error } = await db.from('purchases').select('*, courses:course_id (title, thumbnail_url)')
      .eq('user_id', seed.student).order('created_at', { ascending: false });
    assert.equal(error, null);
    assert.deepEqual(new Set(data.map((p) => p.status)), new Set(['success', 'failed', 'pending']));
    const times = data.map((p) => Date.parse(p.created_at));
    assert.deepEqual(times, [...times].sort((a, b) => b - a));
    assert.equal(data.find((p) => p.status === 'pending').courses.title, 'Modern Indian History');
  });

  it('reads progress, recent activity and the last week', async () => {
    const progress = await db.from('chapter_progress').select('*').eq('user_id', seed.student)
      .eq('course_id', 'course-physics-mechanics');
    assert.ok(progress.data.length >= 3);
    const recent = await db.from('chapter_progress').select('updated_at, is_completed, courses(title), chapters(title)')
      .eq('user_id', seed.student).order('updated_at', { ascending: false }).limit(5);
    assert.equal(recent.error, null);
    assert.equal(recent.data.length, 5);
    const times = recent.data.map((row) => Date.parse(row.updated_at));
    assert.deepEqual(times, [...times].sort((a, b) => b - a));
    assert.ok(recent.data.every((row) => row.courses.title && row.chapters.title));
    const week = await db.from('chapter_progress').select('updated_at').eq('user_id', seed.student)
      .gte('updated_at', isoNow(-7 * 86400000));
    assert.ok(week.data.length >= 7);
    assert.ok(week.data.every((row) => Date.parse(row.updated_at) >= Date.now() - 7 * 86400000 - 60000));
  });

  it('calls the analytics procedure', async () => {
    const { data, error } = await db.rpc('get_student_analytics', { student_id: seed.student });
    assert.equal(error, null);
    assert.ok(data.courses_enrolled >= 5);
    assert.ok(data.total_watch_time >= 14100);
    const algebra = data.course_progress.find((c) => c.course_id === 'course-maths-algebra');
    assert.deepEqual(algebra, {
      course_id: 'course-maths-algebra', course_title: 'Algebra Foundations', completed_chapters: 3,
      total_chapters: 3, completion_percentage: 100, has_certificate: true,
    });
  });

  it('reads the issued certificate as exactly one row', async () => {
    const { data, error } = await db.from('certificates').select('*').eq('user_id', seed.student)
      .eq('course_id', 'course-maths-algebra').single();
    assert.equal(error, null);
    assert.match(data.certificate_number, /^KSV-\d{4}-\d{6}$/);
  });

  it('reads notifications, read marks and the recent list with the or filter', async () => {
    const all = await db.from('notifications').select('*, offers(code, discount_percentage)')
      .order('created_at', { ascending: false });
    assert.equal(all.error, null);
    assert.equal(all.data.find((n) => n.id === 'nt-offer').offers.code, 'WELCOME10');
    const counted = await db.from('notifications').select('id, course_id, user_id, type');
    assert.equal(counted.data.length, all.data.length);
    const reads = await db.from('notification_reads').select('notification_id').eq('user_id', seed.student);
    assert.ok(reads.data.length >= 2);
    const recent = await db.from('notifications').select('*')
      .or(`user_id.eq.${seed.student},user_id.is.null`).order('created_at', { ascending: false });
    assert.equal(recent.error, null);
    assert.ok(recent.data.length > 0 && recent.data.every((n) => n.user_id === null || n.user_id === seed.student));
  });

  it('reads tickets with their owner, one ticket, and its messages oldest first', async () => {
    const list = await db.from('chats').select('*, users(id, name, profile_image, email)')
      .eq('user_id', seed.student).order('created_at', { ascending: false });
    assert.equal(list.error, null);
    assert.ok(list.data.length >= 2);
    assert.equal(list.data.at(-1).users.name, 'Aarav Sharma');
    const one = await db.from('chats').select('id, status, user_id').eq('id', seed.openChat).single();
    assert.equal(one.data.status, 'open');
    const messages = await db.from('messages').select('*').eq('chat_id', seed.openChat)
      .order('created_at', { ascending: true });
    assert.ok(messages.data.length >= 3);
    assert.equal(messages.data[1].reply_to_id, messages.data[0].id);
  });
});

describe('single and maybe-single', () => {
  it('errors on several rows and on none, without data', async () => {
    for (const query of [
      db.from('courses').select('id').eq('video_subject', 'Physics').single(),
      db.from('courses').select('id').eq('id', 'no-such-course').single(),
      db.from('courses').select('id').eq('video_subject', 'Physics').maybeSingle(),
    ]) {
      const { data, error } = await query;
      assert.equal(data, null);
      assert.ok(error?.message);
    }
    const none = await db.from('courses').select('id').eq('id', 'no-such-course').maybeSingle();
    assert.deepEqual([none.data, none.error], [null, null]);
  });
});
