/*
 * Exercises the auth endpoints of a running stack over HTTP: sign-up, password and refresh grants,
 * one-time codes, account changes, logout and recovery. Each test passes REQUIRE_STACK before its
 * first call, then works on accounts or addresses of its own, since the stack's data is shared
 * between tests. Requests to /auth/v1 act as a client app would, while those to /devstack/v1 use
 * the service-role key to read queued mail or token records and to set lifetimes. Order matters
 * within a test, because refresh tokens and mailed codes are used up by the calls that present
 * them.
 */
#include <gtest/gtest.h>

#include "TestUsers.h"

namespace devstack::testing {
namespace {

// With this header an error has a textual code and a message. Without it the reply takes the older
// shape, with the numeric status in code and the text in error_code and msg.
const std::vector<std::pair<std::string, std::string>> kModern = {
    {"X-Supabase-Api-Version", "2024-01-01"}};

// Always sends the version header, so a test that wants the older error shape has to go through
// client.api itself.
Reply post(const StackClient& client, const std::string& target, const nlohmann::json& body,
           const std::string& bearer = "") {
  return client.api("POST", target, bearer, kModern, body.dump());
}

// Reads the account's token record with GET and changes its lifetime with PUT. It authenticates
// with the service-role key in the apikey header, not with a user's session.
Reply tokenSettings(const StackClient& client, const std::string& method, const std::string& userId,
                    const std::string& body = "") {
  return client.request(method, "/devstack/v1/tokens?user_id=" + userId,
                        {{"apikey", client.env("SUPABASE_SERVICE_ROLE_KEY")}}, body);
}

TEST(AuthHttp, SignUpGivesASessionWithTheDocumentedClaims) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "auth-signup");
  auto user = client.api("GET", "/auth/v1/user", me.accessToken, kModern);
  ASSERT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(user.json()["email"], me.email);
  EXPECT_EQ(user.json()["user_metadata"]["role"], "student");
  EXPECT_EQ(user.json()["app_metadata"]["provider"], "email");

  // The password here differs from the account's own, so the refusal shows that a taken address is
  // enough by itself.
  auto again = post(client, "/auth/v1/signup", {{"email", me.email}, {"password", "whatever1"}});
  EXPECT_EQ(again.status, 422);
  EXPECT_EQ(again.json(), (nlohmann::json{{"code", "user_already_exists"},
                                          {"message", "User already registered"}}));
  // A fresh address rules out the duplicate check, leaving the three-character password as the
  // only reason.
  auto weak =
      post(client, "/auth/v1/signup", {{"email", uniqueEmail("weak")}, {"password", "abc"}});
  EXPECT_EQ(weak.status, 422);
  EXPECT_EQ(weak.json()["code"], "weak_password");
  EXPECT_EQ(weak.json()["weak_password"]["reasons"], nlohmann::json::array({"length"}));
}

TEST(AuthHttp, PasswordGrantWordsFailuresAsTheRealService) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "auth-password", "right-password");
  auto wrong = post(client, "/auth/v1/token?grant_type=password",
                    {{"email", me.email}, {"password", "wrong-password"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json(), (nlohmann::json{{"code", "invalid_credentials"},
                                          {"message", "Invalid login credentials"}}));
  // The address has no account, yet the text equals that for a wrong password, so a caller cannot
  // tell the two apart. Passing no headers also shows the older error shape.
  auto legacy =
      client.api("POST", "/auth/v1/token?grant_type=password", "", {},
                 nlohmann::json{{"email", "nobody@devstack.test"}, {"password", "x"}}.dump());
  EXPECT_EQ(legacy.status, 400);
  EXPECT_EQ(legacy.json(), (nlohmann::json{{"code", 400},
                                           {"error_code", "invalid_credentials"},
                                           {"msg", "Invalid login credentials"}}));
  auto right = post(client, "/auth/v1/token?grant_type=password",
                    {{"email", me.email}, {"password", "right-password"}});
  ASSERT_EQ(right.status, 200) << right.body;
  auto session = right.json();
  for (const char* key : {"access_token", "refresh_token", "expires_in", "expires_at", "user"}) {
    EXPECT_TRUE(session.contains(key)) << key;
  }
  EXPECT_EQ(session["token_type"], "bearer");
}

TEST(AuthHttp, RefreshTokensRotateAndReuseEndsTheSession) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "auth-refresh");
  auto first =
      post(client, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", me.refreshToken}});
  ASSERT_EQ(first.status, 200) << first.body;
  std::string next = first.json()["refresh_token"];
  EXPECT_NE(next, me.refreshToken);

  // The token was spent a moment ago by the first refresh, and there is no grace period: using it
  // again at once is refused.
  auto reused =
      post(client, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", me.refreshToken}});
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.json()["code"], "refresh_token_already_used");
  // The reuse ended the session, so its newest token is gone too.
  auto after = post(client, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", next}});
  EXPECT_EQ(after.status, 400);
  EXPECT_EQ(after.json()["message"], "Invalid Refresh Token: Refresh Token Not Found");

  // The stack keeps a record of it for tests to read.
  auto record = tokenSettings(client, "GET", me.id);
  ASSERT_EQ(record.status, 200) << record.body;
  // Of the three calls, only the first counts as a refresh and only the second as a reuse. The
  // last one, made with a token already gone, adds to neither.
  EXPECT_EQ(record.json()["refreshes"], 1);
  EXPECT_EQ(record.json()["reuses"], 1);
}

// A test gives its own account short-lived tokens; the stack's lifetime
// stays for everybody else. Only the service-role key may change it.
TEST(AuthHttp, AnAccountsTokenLifetimeCanBeShortenedForATest) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "auth-lifetime");
  auto other = signUp(client, "auth-lifetime-other");
  // Even for its own id, an account's access token does not open this endpoint.
  auto refused = client.api("PUT", "/devstack/v1/tokens?user_id=" + me.id, me.accessToken, {},
                            R"({"access_token_seconds":40})");
  EXPECT_EQ(refused.status, 401);
  // The value must be a positive number under its key: zero, a numeric string, a missing key and a
  // body that is not an object are all refused.
  for (const char* bad :
       {R"({"access_token_seconds":0})", R"({"access_token_seconds":"40"})", "{}", "[]"}) {
    EXPECT_EQ(tokenSettings(client, "PUT", me.id, bad).status, 400) << bad;
  }
  ASSERT_EQ(tokenSettings(client, "PUT", me.id, R"({"access_token_seconds":40})").status, 200);

  // The new lifetime shows in the tokens issued by the next refresh. This spends the refresh token
  // from sign-up, so it cannot be used again below.
  auto refreshed =
      post(client, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", me.refreshToken}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  EXPECT_EQ(refreshed.json()["expires_in"], 40);
  // The other account still gets the stack's own lifetime, which has to be longer than 40 seconds
  // for this check to hold.
  auto untouched = post(client, "/auth/v1/token?grant_type=refresh_token",
                        {{"refresh_token", other.refreshToken}});
  EXPECT_GT(untouched.json()["expires_in"].get<int>(), 40);

  // A null clears the account's setting. The record then reports the stack's lifetime, compared
  // here with the other account's expires_in so that the test need not know the number.
  ASSERT_EQ(tokenSettings(client, "PUT", me.id, R"({"access_token_seconds":null})").status, 200);
  EXPECT_EQ(tokenSettings(client, "GET", me.id).json()["access_token_seconds"],
            untouched.json()["expires_in"]);
}

TEST(AuthHttp, OneTimeCodeFromTheOutboxSignsIn) {
  StackClient client;
  REQUIRE_STACK(client);
  std::string email = uniqueEmail("auth-otp");
  // Has to come before the call that creates the user, since it relies on the address being
  // unknown. It must not queue mail either: the outbox is later expected to hold exactly one.
  auto refused = post(client, "/auth/v1/otp", {{"email", email}, {"create_user", false}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.json()["code"], "otp_disabled");

  auto sent = post(client, "/auth/v1/otp?redirect_to=zurarovaduduru%3A%2F%2Flogin",
                   {{"email", email}, {"create_user", true}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(client.request("GET", "/devstack/v1/outbox").status, 401);
  auto outbox = client.request("GET", "/devstack/v1/outbox?email=" + email,
                               {{"apikey", client.env("SUPABASE_SERVICE_ROLE_KEY")}});
  ASSERT_EQ(outbox.status, 200);
  auto mails = outbox.json();
  ASSERT_EQ(mails.size(), 1u) << mails;
  std::string code = mails[0]["code"];
  EXPECT_EQ(code.size(), 6u);
  // The link carries the redirect target still percent-encoded, so its own colon and slashes
  // cannot be mistaken for parts of the link.
  EXPECT_NE(mails[0]["link"].get<std::string>().find("redirect_to=zurarovaduduru%3A%2F%2Flogin"),
            std::string::npos);

  // Seven characters can never equal a six-character code, so this cannot pass by chance. The
  // failed guess leaves the real code usable, as the next call shows. A wrong code is reported as
  // otp_expired.
  auto wrong =
      post(client, "/auth/v1/verify", {{"email", email}, {"token", "000000x"}, {"type", "email"}});
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.json()["code"], "otp_expired");
  auto verified =
      post(client, "/auth/v1/verify", {{"email", email}, {"token", code}, {"type", "email"}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  EXPECT_EQ(verified.json()["user"]["email"], email);
  EXPECT_FALSE(verified.json()["user"]["email_confirmed_at"].is_null());
  // A code works once: the same request that just signed in is now refused.
  auto replay =
      post(client, "/auth/v1/verify", {{"email", email}, {"token", code}, {"type", "email"}});
  EXPECT_EQ(replay.status, 403);
}

TEST(AuthHttp, UpdateUserAndLogout) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "auth-update", "first-password");
  auto same = client.api("PUT", "/auth/v1/user", me.accessToken, kModern,
                         nlohmann::json{{"password", "first-password"}}.dump());
  EXPECT_EQ(same.status, 422);
  EXPECT_EQ(same.json()["code"], "same_password");
  // One request changes both the password and the metadata. The access token from sign-up survives
  // the password change, and the logout below still relies on it.
  auto changed =
      client.api("PUT", "/auth/v1/user", me.accessToken, kModern,
                 nlohmann::json{{"password", "second-password"}, {"data", {{"bio", "hi"}}}}.dump());
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["user_metadata"]["bio"], "hi");
  auto signIn = post(client, "/auth/v1/token?grant_type=password",
                     {{"email", me.email}, {"password", "second-password"}});
  EXPECT_EQ(signIn.status, 200);

  EXPECT_EQ(client.api("GET", "/auth/v1/user", "", kModern).status, 403);
  auto out = client.api("POST", "/auth/v1/logout?scope=global", me.accessToken, kModern);
  EXPECT_EQ(out.status, 204);
  // The token was accepted by the logout just before, but its session is gone. The stack therefore
  // looks up the session and does not go by the token's signature and expiry alone.
  auto gone = client.api("GET", "/auth/v1/user", me.accessToken, kModern);
  EXPECT_EQ(gone.status, 403);
  EXPECT_EQ(gone.json()["code"], "session_not_found");
  auto refresh =
      post(client, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", me.refreshToken}});
  EXPECT_EQ(refresh.status, 400);
}

TEST(AuthHttp, RecoveryMailIsQueuedWithoutRevealingAccounts) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "auth-recover");
  EXPECT_EQ(post(client, "/auth/v1/recover", {{"email", me.email}}).status, 200);
  // An address without an account gets the same 200 as a real one, so the status does not show who
  // is registered.
  EXPECT_EQ(post(client, "/auth/v1/recover", {{"email", uniqueEmail("nobody")}}).status, 200);
  auto outbox = client.request("GET", "/devstack/v1/outbox?email=" + me.email, {}, "");
  EXPECT_EQ(outbox.status, 401);
  // The service-role key is accepted as a bearer token here, just as it is in the apikey header in
  // the one-time code test.
  auto mails =
      client
          .request("GET", "/devstack/v1/outbox?email=" + me.email,
                   {{"Authorization", "Bearer " + client.env("SUPABASE_SERVICE_ROLE_KEY")}})
          .json();
  // One mail in all, so signing up has put nothing into the outbox for this address.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["kind"], "recovery");
  // Recovery sends the mail's token as token_hash and needs no address, unlike the typed code,
  // which goes together with its email.
  auto verified =
      post(client, "/auth/v1/verify", {{"token_hash", mails[0]["token"]}, {"type", "recovery"}});
  EXPECT_EQ(verified.status, 200) << verified.body;
}

}  // namespace
}  // namespace devstack::testing
