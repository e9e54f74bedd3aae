// Paid content: video, live-session and file addresses reach only students
// with access (or anyone for a free preview), every select list of the
// screens keeps working, and /media serves paid files only on the signed,
// short-lived addresses the backend hands out.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { env, request, rest, signUp } from './stack.mjs';

// The course list's read of the catalogue, exactly as the course store asks.
const catalogue = 'courses?select=id,title,description,price,thumbnail_url,teacher_id,is_published,created_at,expiry_days,'
  + 'purchases_count,is_featured,video_subject,instructor_name,is_enrollment_closed,teacher:profiles!teacher_id(name,profile_image),'
  + 'chapters(id,course_id,title,description,is_demo,position,video_url,duration,is_live,live_starts_at,live_ends_at,live_status,'
  + 'attachments(*),lessons(*))&is_published=eq.true&order=created_at.desc';

const signed = /\/media\/[^?]+\?expires=\d+&signature=[0-9a-f]{64}$/;
let demo;
let stranger;

before(async () => {
  const answer = await request('/auth/v1/token?grant_type=password', {
    method: 'POST', body: { email: env.DEMO_STUDENT_EMAIL, password: env.DEMO_STUDENT_PASSWORD },
  });
  assert.equal(answer.status, 200);
  demo = answer.json.access_token;
  stranger = (await signUp('stranger')).session.access_token;
});

async function courses(token) {
  const answer = await rest(catalogue, { token });
  assert.equal(answer.status, 200, answer.body);
  return answer.json;
}

// Every address of a course as [kind, open to all, address].
function addresses(course) {
  return course.chapters.flatMap((ch) => [
    ['chapter', ch.is_demo, ch.video_url],
    ...ch.lessons.map((l) => ['lesson', l.is_free, l.video_url]),
    ...ch.attachments.map((a) => ['attachment', ch.is_demo, a.file_url]),
  ]);
}

describe('addresses of paid content', () => {
  it('are null for callers without access, free previews excepted', async () => {
    for (const token of [undefined, stranger]) {
      const list = await courses(token);
      const all = list.flatMap(addresses);
      assert.ok(all.some(([, open]) => !open), 'the catalogue has paid content');
      for (const [kind, open, address] of all) {
        if (open) assert.match(address ?? '', /\S/, `a free ${kind} keeps its address`);
        else assert.equal(address, null, `a paid ${kind} hides its address`);
      }
      assert.ok(list.some((c) => c.teacher?.name), 'the teacher embedding still works');
    }
  });

  it('reach a student whose access holds, and not one whose access ran out', async () => {
    const list = await courses(demo);
    const held = list.find((c) => c.id === 'course-physics-mechanics');
    for (const [kind, , address] of addresses(held)) assert.match(address, signed, `${kind} of a held course`);
    const lapsed = list.find((c) => c.id === 'course-economics-micro');
    for (const [kind, open, address] of addresses(lapsed)) {
      if (!open) assert.equal(address, null, `${kind} of an expired enrolment`);
    }
  });

  it('keep every other select list of the screens working', async () => {
    const reads = [
      'chapters?select=*,attachments(*),lessons(*)&id=eq.ch-mech-2',
      'courses?select=*,chapters(*,lessons(*))&id=eq.course-physics-mechanics',
      'chapters?select=*,courses(id,title,thumbnail_url)&is_live=eq.true&is_published=eq.true&order=live_starts_at.asc',
      'chapter_progress?select=updated_at,is_completed,courses(title),chapters(title)&order=updated_at.desc&limit=5',
      'purchases?select=expiry_date,created_at,course:courses(id,title,teacher:profiles!teacher_id(name,profile_image),chapters(id,duration))&status=eq.success',
      'courses?select=id,instructor_id,instructors(name,profile_image,bio),teacher:profiles!teacher_id(name,profile_image,bio),chapters(id,video_url,attachments(*),lessons(*))&id=eq.course-physics-mechanics',
    ];
    for (const read of reads) {
      const answer = await rest(read, { token: demo });
      assert.equal(answer.status, 200, `${read}: ${answer.body}`);
      assert.ok(answer.json.length > 0, read);
    }
    const chapter = (await rest(reads[0], { token: demo })).json[0];
    assert.match(chapter.video_url, signed);
    assert.ok(chapter.lessons.every((l) => signed.test(l.video_url)));
    const activity = (await rest(reads[3], { token: demo })).json;
    assert.ok(activity.every((row) => row.chapters?.title && row.courses?.title));
  });
});

describe('/media', () => {
  let address;
  before(async () => {
    const chapter = (await rest('chapters?select=video_url&id=eq.ch-mech-2', { token: demo })).json[0];
    address = new URL(chapter.video_url);
  });

  it('plays a paid video on its signed address, ranges included', async () => {
    const whole = await request(address.pathname + address.search, { key: null });
    assert.equal(whole.status, 200);
    const part = await request(address.pathname + address.search, { key: null, headers: { Range: 'bytes=0-99' } });
    assert.equal(part.status, 206);
  });

  it('refuses a paid file without a signature, with a changed one, or past its time', async () => {
    const expires = address.searchParams.get('expires');
    const signature = address.searchParams.get('signature');
    const flipped = (signature[0] === 'a' ? 'b' : 'a') + signature.slice(1);
    const attempts = [
      address.pathname,
      `${address.pathname}?expires=${expires}&signature=${flipped}`,
      `${address.pathname}?expires=${Number(expires) + 3600}&signature=${signature}`,
      `${address.pathname}?expires=1000&signature=${signature}`,
      '/media/notes.pdf',
    ];
    for (const path of attempts) assert.equal((await request(path, { key: null })).status, 403, path);
  });

  it('serves pictures to everyone, unsigned', async () => {
    const [course] = (await rest('courses?select=thumbnail_url&limit=1')).json;
    assert.equal((await request(new URL(course.thumbnail_url).pathname, { key: null })).status, 200);
  });
});
