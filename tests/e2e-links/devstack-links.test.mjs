// The devstack serves mailed links as the hosted service does: no key on the
// link, one use, the session (or why there is none) in the redirect's fragment.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createStudent, uniqueEmail } from "../e2e/stack.mjs";
import { auth, follow, latestMail } from "./stack.mjs";

const fragmentOf = (location) => new URLSearchParams(location.slice(location.indexOf("#") + 1));

test("a mailed sign-in link needs no key, signs in once, and then says it is dead", async () => {
  const email = uniqueEmail("magic");
  await createStudent({ email, password: "first-pass-1" });
  const sent = await auth("otp?redirect_to=" + encodeURIComponent("zurarovaduduru://login"), { email });
  assert.equal(sent.status, 200);
  const mail = await latestMail(email);
  assert.equal(mail.kind, "magiclink");

  const first = await follow(mail.link);
  assert.ok(first.startsWith("zurarovaduduru://login#"), first);
  const session = fragmentOf(first);
  assert.equal(session.get("type"), "magiclink");
  assert.equal(session.get("token_type"), "bearer");
  assert.ok(Number(session.get("expires_in")) > 0);
  const user = await auth("user", undefined, { Authorization: `Bearer ${session.get("access_token")}` });
  assert.equal(user.status, 200);
  assert.equal(user.json.email, email);

  const again = fragmentOf(await follow(mail.link));
  assert.equal(again.get("access_token"), null);
  assert.equal(again.get("error"), "access_denied");
  assert.equal(again.get("error_code"), "otp_expired");
  assert.equal(again.get("error_description"), "Email link is invalid or has expired");
});

test("a reset link leads to the reset address with a recovery session; a made-up token to an error", async () => {
  const email = uniqueEmail("recover");
  await createStudent({ email, password: "first-pass-1" });
  await auth("recover?redirect_to=" + encodeURIComponent("zurarovaduduru://reset-password"), { email });
  const mail = await latestMail(email);
  assert.equal(mail.kind, "recovery");
  const location = await follow(mail.link);
  assert.ok(location.startsWith("zurarovaduduru://reset-password#"), location);
  assert.equal(fragmentOf(location).get("type"), "recovery");

  const madeUp = new URL(mail.link);
  madeUp.searchParams.set("token", "0".repeat(64));
  const refused = fragmentOf(await follow(madeUp.toString()));
  assert.equal(refused.get("access_token"), null);
  assert.equal(refused.get("error_code"), "otp_expired");
});
