/*
 * Exercises the client's sign-in, refresh, sign-out and account calls against scripted HTTP
 * answers, checking three places: the request sent, the result returned and the session record in
 * storage. Most tests start with signIn, whose expiresIn decides what follows: a long life leaves
 * the token in use, a short one makes the next call refresh it first. The fixture keeps transport
 * and storage when its client is rebuilt, which is how a restart is played. Tables of cases cover
 * the error bodies, the sign-out answers and the request shapes.
 */
#include <gtest/gtest.h>

#include "frontend/backend/AuthRefusal.h"
#include "tests/backend/BackendFixture.h"

namespace kestrova {
namespace {

using testing::BackendFixture;

const char* const kKey = "sb-abcd-auth-token";

// The answer gives a lifetime in seconds and no absolute expiry, so the client has to work out
// expires_at from its own clock.
std::string tokenAnswer(const std::string& access, const std::string& refresh,
                        std::int64_t expiresIn = 3600) {
  Json user{{"id", "u1"}, {"email", "asha@example.test"}, {"user_metadata", {{"name", "Asha"}}}};
  return Json{{"access_token", access},
              {"token_type", "bearer"},
              {"expires_in", expiresIn},
              {"refresh_token", refresh},
              {"user", user}}
      .dump();
}

// An ASSERT in a helper leaves only the helper: after a failed sign-in the calling test still runs
// on, with the failure recorded.
void signIn(BackendFixture& f, std::int64_t expiresIn = 3600) {
  f.http->once("POST", "/auth/v1/token?grant_type=password", 200,
               tokenAnswer("access-1", "refresh-1", expiresIn));
  auto r = f.run(f.client->auth().signInWithPassword("asha@example.test", "secret"));
  ASSERT_TRUE(r.ok()) << r.error().message;
}

TEST(Auth, StorageKeyIsNamedAfterTheProjectReference) {
  BackendFixture f;
  EXPECT_EQ(f.client->auth().storageKey(), kKey);
}

TEST(Auth, PasswordSignInSendsTheOfficialRequestAndStoresTheSession) {
  BackendFixture f;
  signIn(f);
  const auto& sent = f.http->requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://abcd.supabase.co/auth/v1/token?grant_type=password");
  EXPECT_EQ(sent.header("apikey"), "public-anon-key");
  // Before there is a session, the public key serves as the bearer token too.
  EXPECT_EQ(sent.header("Authorization"), "Bearer public-anon-key");
  EXPECT_EQ(sent.header("X-Supabase-Api-Version"), "2024-01-01");
  EXPECT_EQ(sent.header("Content-Type"), "application/json;charset=UTF-8");
  // Both sides are parsed, so the order of the keys does not matter, but an extra or absent field
  // does.
  EXPECT_EQ(Json::parse(sent.body),
            Json::parse(
                R"({"email":"asha@example.test","password":"secret","gotrue_meta_security":{}})"));

  auto stored = Json::parse(f.storage->getItem(kKey).value());
  EXPECT_EQ(stored["access_token"], "access-1");
  EXPECT_EQ(stored["refresh_token"], "refresh-1");
  EXPECT_EQ(stored["user"]["id"], "u1");
  // The slack of 100 seconds allows for a slow run. A sign-in at second 1000 stores 4600; checked
  // at second 1005, it must exceed 4505.
  EXPECT_GT(stored["expires_at"].get<std::int64_t>(), f.client->auth().nowSeconds() + 3500);

  f.http->on("GET", "/rest/v1/", 200, "[]");
  auto rows = f.run(f.client->from("courses").select("id"));
  ASSERT_TRUE(rows.ok());
  // From now on data requests carry the user's access token in place of the public key.
  EXPECT_EQ(f.http->requests().back().header("Authorization"), "Bearer access-1");
}

// One refused sign-in: the raw answer and what the client should make of it. The code is empty
// where the body offers no usable one.
struct AuthErrorCase {
  const char* name;
  int status;
  const char* body;
  const char* message;
  const char* code;
  bool wrongCredentials;
};

class AuthErrors : public ::testing::TestWithParam<AuthErrorCase> {};

TEST_P(AuthErrors, CarryTheServiceMessageAndTellWrongCredentials) {
  BackendFixture f;
  const auto& c = GetParam();
  f.http->on("POST", "/auth/v1/token", c.status, c.body);
  auto r = f.run(f.client->auth().signInWithPassword("asha@example.test", "wrong"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, c.message);
  EXPECT_EQ(r.error().code, c.code);
  EXPECT_EQ(isWrongCredentials(r.error()), c.wrongCredentials);
  // A refused sign-in must leave no session record behind.
  EXPECT_FALSE(f.storage->getItem(kKey));
}

// Shows where message and code come from. In "Legacy" the number in code is passed over and
// error_code is used. The two OAuth bodies yield no code, so there the message decides: "Bad
// grant" is false, "Invalid login credentials" is true. A body that is not JSON becomes the
// message as it stands.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AuthErrors,
    ::testing::Values(
        AuthErrorCase{"Current", 400,
                      R"({"code":"invalid_credentials","message":"Invalid login credentials"})",
                      "Invalid login credentials", "invalid_credentials", true},
        AuthErrorCase{
            "Legacy", 400,
            R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
            "Invalid login credentials", "invalid_credentials", true},
        AuthErrorCase{
            "UnknownUser", 403,
            R"({"code":"user_not_found","message":"User from sub claim in JWT does not exist"})",
            "User from sub claim in JWT does not exist", "user_not_found", true},
        // The code decides, whatever the message says.
        AuthErrorCase{"Unconfirmed", 400,
                      R"({"code":"email_not_confirmed","message":"Invalid login credentials?"})",
                      "Invalid login credentials?", "email_not_confirmed", false},
        AuthErrorCase{"OAuthStyle", 400,
                      R"({"error":"invalid_grant","error_description":"Bad grant"})", "Bad grant",
                      "", false},
        AuthErrorCase{
            "OAuthStyleCredentials", 400,
            R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
            "Invalid login credentials", "", true},
        AuthErrorCase{"PlainText", 500, "Internal error", "Internal error", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Auth, StoredSessionSurvivesARestartOfTheClient) {
  BackendFixture f;
  signIn(f);
  f.start();
  // Drops the sign-in request from the record, so the check for no requests covers the new client
  // alone.
  f.http->clearRequests();
  auto session = f.run(f.client->auth().getSession());
  ASSERT_TRUE(session.ok());
  ASSERT_TRUE(session.value().has_value());
  EXPECT_EQ(session.value()->user.id, "u1");
  EXPECT_EQ(session.value()->user.user_metadata["name"], "Asha");
  EXPECT_TRUE(f.http->requests().empty());  // no refresh needed
}

TEST(Auth, ExpiringSessionIsRefreshedBeforeUseAndOnlyOnce) {
  BackendFixture f;
  signIn(f, 60);  // already inside the refresh margin
  f.http->on("POST", "grant_type=refresh_token", 200, tokenAnswer("access-2", "refresh-2"));
  f.http->on("GET", "/rest/v1/", 200, "[]");
  f.http->clearRequests();

  // Declared before the scope and so destroyed after it: the tasks write to these flags through
  // references.
  bool firstDone = false, secondDone = false;
  Scope scope;
  // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in the
  // coroutine's frame, while captures would live in the temporary lambda object, which is gone
  // once the spawn statement ends and the task may still be suspended.
  scope.spawn([](BackendClient& c, bool& done) -> Task<void> {
    auto r = co_await c.from("courses").select("id");
    done = r.ok();
  }(*f.client, firstDone));
  scope.spawn([](BackendClient& c, bool& done) -> Task<void> {
    auto s = co_await c.auth().getSession();
    done = s.ok() && s.value() && s.value()->access_token == "access-2";
  }(*f.client, secondDone));
  // Both tasks are under way together, and both find a session that needs refreshing.
  ASSERT_TRUE(f.loop.runUntil([&] { return firstDone && secondDone; }));

  auto refreshes = f.http->requestsTo("grant_type=refresh_token");
  // The two callers share one refresh. A second request would present refresh-1 after it had been
  // exchanged for refresh-2.
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(Json::parse(refreshes[0].body), Json::parse(R"({"refresh_token":"refresh-1"})"));
  // The data request waited for the refresh: it went out with the new token, not with the one held
  // when it was called.
  EXPECT_EQ(f.http->requestsTo("/rest/v1/courses").back().header("Authorization"),
            "Bearer access-2");
  EXPECT_EQ(Json::parse(f.storage->getItem(kKey).value())["refresh_token"], "refresh-2");
}

TEST(Auth, BackgroundTickRefreshesBeforeExpiry) {
  BackendFixture f;
  signIn(f, 3600);
  f.http->on("POST", "grant_type=refresh_token", 200, tokenAnswer("access-2", "refresh-2"));
  // The session lasts 60 minutes. With 5 minutes left nothing may be sent yet; after 4 more, with
  // 1 minute left, the refresh must be on its way without a call from the test.
  f.loop.advance(std::chrono::minutes(55));
  EXPECT_TRUE(f.http->requestsTo("grant_type=refresh_token").empty());
  f.loop.advance(std::chrono::minutes(4));
  f.loop.runUntil([&] { return !f.http->requestsTo("grant_type=refresh_token").empty(); },
                  Loop::Duration(100));
  // The predicate never holds, so the loop runs for the full time. That lets the answer be stored,
  // and a surplus refresh would show up in the count.
  f.loop.runUntil([] { return false; }, Loop::Duration(20));
  EXPECT_EQ(f.http->requestsTo("grant_type=refresh_token").size(), 1u);
  EXPECT_EQ(Json::parse(f.storage->getItem(kKey).value())["access_token"], "access-2");
}

TEST(Auth, RefusedRefreshEndsTheSessionButANetworkFailureKeepsIt) {
  {
    BackendFixture f;
    // A life of 30 seconds already calls for a refresh, so getSession below cannot answer from the
    // stored record.
    signIn(f, 30);
    f.http->on(
        "POST", "grant_type=refresh_token", 400,
        R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})");
    auto s = f.run(f.client->auth().getSession());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, "Invalid Refresh Token: Refresh Token Not Found");
    EXPECT_FALSE(f.storage->getItem(kKey));
    f.http->on("GET", "/rest/v1/", 200, "[]");
    ASSERT_TRUE(f.run(f.client->from("t").select("*")).ok());
    // With the session gone, requests still work but fall back to the public key.
    EXPECT_EQ(f.http->requests().back().header("Authorization"), "Bearer public-anon-key");
  }
  {
    BackendFixture f;
    signIn(f, 30);
    f.http->on("POST", "grant_type=refresh_token", [](const HttpRequest&) -> Result<HttpResponse> {
      // Status 0 stands for no HTTP answer at all. It says nothing about whether the refresh token
      // is still good, so the call fails but the record stays for a later attempt.
      return Error{"Network request failed: timeout", 0, {}};
    });
    auto s = f.run(f.client->auth().getSession());
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(f.storage->getItem(kKey));
  }
}

TEST(Auth, UnreadableStoredRecordCountsAsSignedOut) {
  BackendFixture f;
  // Written before the restart, so the new client meets the broken record when it loads its
  // session.
  f.storage->setItem(kKey, "{not json");
  f.start();
  auto s = f.run(f.client->auth().getSession());
  ASSERT_TRUE(s.ok());
  // The result is a success holding no session, so callers see an ordinary signed-out state and
  // not an error.
  EXPECT_FALSE(s.value().has_value());
}

// Log Out ends the session on this machine whatever the service answers,
// also when it cannot be reached at all.
TEST(Auth, SignOutAlwaysRemovesTheLocalSession) {
  // Answers that differ in kind, from accepted through refused to no connection, all have to end
  // in the same local state.
  struct Case {
    const char* name;
    std::function<Result<HttpResponse>(const HttpRequest&)> answer;
  };
  const Case cases[] = {
      {"revoked",
       [](const HttpRequest&) -> Result<HttpResponse> {
         return HttpResponse{204, {}, ""};
       }},
      {"unknown session",
       [](const HttpRequest&) -> Result<HttpResponse> {
         return HttpResponse{401, {}, R"({"message":"gone"})"};
       }},
      {"not found",
       [](const HttpRequest&) -> Result<HttpResponse> {
         return HttpResponse{404, {}, R"({"message":"gone"})"};
       }},
      {"server error",
       [](const HttpRequest&) -> Result<HttpResponse> {
         return HttpResponse{500, {}, R"({"message":"boom"})"};
       }},
      {"unreachable",
       [](const HttpRequest&) -> Result<HttpResponse> {
         return Error{"Network request failed: Could not resolve host", 0, {}};
       }},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case, since the sign-out before it has removed the session.
    BackendFixture f;
    signIn(f);
    f.http->on("POST", "/auth/v1/logout", c.answer);
    ::testing::internal::CaptureStderr();
    // Anything the client writes to stderr during this call is captured and dropped, not checked.
    auto r = f.run(f.client->auth().signOut());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << c.name;
    const auto& sent = f.http->requests().back();
    EXPECT_EQ(sent.url, "https://abcd.supabase.co/auth/v1/logout?scope=global") << c.name;
    // The request still carries the user's token, so the token has to be read before the local
    // session is removed.
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1") << c.name;
    EXPECT_FALSE(f.storage->getItem(kKey)) << c.name;
  }
}

// One call and the request it should produce. The call is reduced to a bool so that operations
// with different result types fit one table.
struct AuthRequestCase {
  const char* name;
  std::function<Task<bool>(AuthClient&)> call;
  const char* url;  // after /auth/v1/
  const char* body;
};

class AuthRequests : public ::testing::TestWithParam<AuthRequestCase> {};

TEST_P(AuthRequests, MatchTheOfficialClient) {
  BackendFixture f;
  const auto& c = GetParam();
  // One answer serves all the cases, whatever the method. It describes a user and holds no tokens,
  // which matters for the sign-up case.
  f.http->on("*", "/auth/v1/", 200, R"({"id":"u9","email":"new@example.test","user_metadata":{}})");
  EXPECT_TRUE(f.run(c.call(f.client->auth())));
  const auto& sent = f.http->requests().back();
  EXPECT_EQ(sent.url, std::string("https://abcd.supabase.co/auth/v1/") + c.url);
  EXPECT_EQ(Json::parse(sent.body), Json::parse(c.body));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AuthRequests,
    ::testing::Values(
        AuthRequestCase{
            "OneTimeLink",
            [](AuthClient& a) -> Task<bool> {
              // The redirect address travels percent-encoded in the query: ":" becomes %3A and "/"
              // becomes %2F, so "://login" is sent as "%3A%2F%2Flogin".
              co_return (co_await a.signInWithOtp("new@example.test", "zurarovaduduru://login"))
                  .ok();
            },
            "otp?redirect_to=zurarovaduduru%3A%2F%2Flogin",
            R"({"email":"new@example.test","data":{},"create_user":true,"gotrue_meta_security":{},)"
            R"("code_challenge":null,"code_challenge_method":null})"},
        AuthRequestCase{
            "PasswordResetMail",
            [](AuthClient& a) -> Task<bool> {
              co_return (co_await a.resetPasswordForEmail("new@example.test",
                                                          "zurarovaduduru://reset-password"))
                  .ok();
            },
            "recover?redirect_to=zurarovaduduru%3A%2F%2Freset-password",
            R"({"email":"new@example.test","code_challenge":null,"code_challenge_method":null,)"
            R"("gotrue_meta_security":{}})"},
        AuthRequestCase{
            "VerifyCode",
            [](AuthClient& a) -> Task<bool> {
              co_return (co_await a.verifyOtp("new@example.test", "123456", "email")).ok();
            },
            "verify",
            R"({"email":"new@example.test","token":"123456","type":"email","gotrue_meta_security":{}})"},
        AuthRequestCase{
            "SignUpWithMetadata",
            [](AuthClient& a) -> Task<bool> {
              Json metadata{{"name", "Ravi"}, {"phone", "9876543210"}, {"role", "student"}};
              auto r = co_await a.signUp("new@example.test", "secret1", std::move(metadata));
              // The answer has a user but no tokens, so sign-up succeeds without a session, and
              // callers must not take success to mean signed in.
              co_return r.ok() && r.value().user&& r.value().user->id == "u9" && !r.value().session;
            },
            "signup",
            R"({"email":"new@example.test","password":"secret1",)"
            R"("data":{"name":"Ravi","phone":"9876543210","role":"student"},"gotrue_meta_security":{},)"
            R"("code_challenge":null,"code_challenge_method":null})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Auth, UpdateUserNeedsASessionAndKeepsTheNewUser) {
  BackendFixture f;
  // Runs before signIn on purpose: with no session the call comes back as an error.
  auto missing = f.run(f.client->auth().updateUser(Json{{"password", "n3w-secret"}}));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "Auth session missing!");

  signIn(f);
  f.http->on("PUT", "/auth/v1/user", 200,
             R"({"id":"u1","email":"asha@example.test","user_metadata":{"name":"A"}})");
  auto updated = f.run(f.client->auth().updateUser(Json{{"password", "n3w-secret"}}));
  ASSERT_TRUE(updated.ok());
  const auto& sent = f.http->requests().back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
  EXPECT_EQ(Json::parse(sent.body)["password"], "n3w-secret");
  // The stored user is replaced by the one in the answer: the name goes from "Asha" to "A",
  // although the request changed only the password.
  EXPECT_EQ(Json::parse(f.storage->getItem(kKey).value())["user"]["user_metadata"]["name"], "A");
}

TEST(Auth, NoTokenReachesTheConsole) {
  BackendFixture f;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The short life forces a refresh in getSession, so both the old and the new pair of tokens pass
  // through the client while output is captured.
  signIn(f, 30);
  f.http->on("POST", "grant_type=refresh_token", 200, tokenAnswer("access-2", "refresh-2"));
  auto s = f.run(f.client->auth().getSession());
  // Both captures end before the first ASSERT in this body, which could otherwise leave the test
  // with the console still redirected.
  auto out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s.ok());
  for (const char* secret : {"access-1", "refresh-1", "access-2", "refresh-2"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace kestrova
