// Other people's private fields: a student sees the reviewers and teachers of
// the catalogue by name, picture and bio only; their own row is whole.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rest, signUp } from './stack.mjs';

describe('profiles', () => {
  it('a student reads a reviewer\'s name and picture, never their e-mail, phone, address or class', async () => {
    const { session } = await signUp('nosy');
    const token = session.access_token;
    const reviews = await rest('course_reviews?select=user_id,user:profiles(name,profile_image)', { token });
    assert.equal(reviews.status, 200, reviews.body);
    const reviewed = reviews.json.find((r) => r.user?.name && r.user_id !== session.user.id);
    assert.ok(reviewed, 'the seed has reviews by other students');

    const direct = await rest(`users?select=email,phone,address,class_name&id=eq.${reviewed.user_id}`, { token });
    assert.equal(direct.status, 200, direct.body);
    assert.deepEqual(direct.json, []);
    for (const column of ['email', 'phone', 'address', 'class_name']) {
      const viaView = await rest(`profiles?select=${column}&id=eq.${reviewed.user_id}`, { token });
      assert.equal(viaView.status, 400, `${column}: ${viaView.body}`);
    }
    const teachers = await rest('courses?select=teacher:profiles!teacher_id(name,bio)&is_published=eq.true', { token });
    assert.equal(teachers.status, 200, teachers.body);
    assert.ok(teachers.json.some((c) => c.teacher?.name), teachers.body);

    const own = await rest(`users?select=email,phone&id=eq.${session.user.id}`, { token });
    assert.equal(own.status, 200, own.body);
    assert.equal(own.json[0].email, session.user.email);
  });

  it('signed out, nobody\'s row of users is readable, and the catalogue\'s teachers still are', async () => {
    const users = await rest('users?select=name');
    assert.notEqual(users.status, 200, users.body);
    const teachers = await rest('courses?select=teacher:profiles!teacher_id(name)&limit=3');
    assert.equal(teachers.status, 200, teachers.body);
    assert.ok(teachers.json.some((c) => c.teacher?.name), teachers.body);
  });
});
