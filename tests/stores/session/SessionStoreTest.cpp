/*
 * Drives SessionStore through start-up, sign-in, sign-up, sign-out and profile edits, with
 * scripted HTTP answers in place of a backend. A test first puts a session in storage or registers
 * answers on the transport, then runs the store's task to its end and reads the observable fields
 * with peek(). Answers have to be registered before the call that needs them, because the requests
 * go out while the task runs. Two tables feed parameterised tests: one for how a profile is put
 * together from the users row and the sign-in metadata, one for how failures surface. The last
 * test leaves the fixture and joins two complete stores through one data folder.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "frontend/backend/LocalStoreKeyValues.h"
#include "frontend/stores/SessionStore.h"
#include "tests/backend/BackendFixture.h"

namespace kestrova {
namespace {

using testing::BackendFixture;

// Compared character by character with the request the store sends for user u1; %2C is an encoded
// comma. Adding, dropping or reordering a selected column therefore fails the profile tests until
// this text follows.
const char* const kUsersUrl =
    "/rest/v1/users?select=id%2Cname%2Cemail%2Crole%2Cprofile_image%2Cphone"
    "%2Caddress%2Cbio%2Cclass_name%2Cstreak_count&id=eq.u1";

// Used both as the body of a token response and, once expires_at is added, as a stored session.
// The default metadata name differs from the names in the scripted rows, so a test can tell which
// source won.
std::string tokenAnswer(const Json& metadata = Json{{"name", "Meta Name"},
                                                    {"phone", "9000000000"}}) {
  return Json{{"access_token", "a1"},
              {"token_type", "bearer"},
              {"expires_in", 3600},
              {"refresh_token", "r1"},
              {"user", {{"id", "u1"}, {"email", "auth@example.test"}, {"user_metadata", metadata}}}}
      .dump();
}

// The base class is constructed first, so client already exists when the store's initialiser
// dereferences it.
struct SessionFixture : BackendFixture {
  SessionStore store{*client};

  // Plants a session as an earlier sign-in would have left it. Call it before initialize(), which
  // looks for this storage key.
  void storeSession(const Json& metadata = Json{{"name", "Meta Name"}, {"phone", "9000000000"}}) {
    auto json = Json::parse(tokenAnswer(metadata));
    // Counted from the auth client's own clock, so the session is valid for an hour by the same
    // time the client judges it with.
    json["expires_at"] = client->auth().nowSeconds() + 3600;
    storage->setItem("sb-abcd-auth-token", json.dump());
  }
};

// Having nobody to restore is a normal start: initialize() must still finish and raise
// isInitialized, and the empty request list shows that storage alone settled the question.
TEST(SessionStore, NoStoredSessionMeansSignedOutWithoutError) {
  SessionFixture f;
  f.run(f.store.initialize());
  EXPECT_FALSE(f.store.user.peek());
  EXPECT_TRUE(f.store.isInitialized.peek());
  EXPECT_FALSE(f.store.loading.peek());
  EXPECT_FALSE(f.store.error.peek());
  EXPECT_TRUE(f.http->requests().empty());
}

// status and rows script the users query while metadata goes into the stored session; check then
// sees the profile that results from both.
struct ProfileCase {
  const char* name;
  int status;
  const char* rows;  // answer of the users query
  Json metadata;
  std::function<void(const UserProfile&)> check;
};

class ProfileBuilding : public ::testing::TestWithParam<ProfileCase> {};

// The error must stay empty in every case, including the one whose users query answers 500: a row
// that can't be read doesn't make the start fail.
TEST_P(ProfileBuilding, FollowsTheFieldByFieldRule) {
  SessionFixture f;
  const auto& c = GetParam();
  f.storeSession(c.metadata);
  f.http->on("GET", "/rest/v1/users", c.status, c.rows);
  f.run(f.store.initialize());
  // ASSERT stops the test here if the count is wrong, since the next check indexes element 0. The
  // same holds for the user check before check() dereferences it.
  ASSERT_EQ(f.http->requestsTo("/rest/v1/users").size(), 1u);
  EXPECT_EQ(f.http->requestsTo("/rest/v1/users")[0].url,
            std::string("https://abcd.supabase.co") + kUsersUrl);
  ASSERT_TRUE(f.store.user.peek());
  EXPECT_TRUE(f.store.isInitialized.peek());
  EXPECT_FALSE(f.store.error.peek());
  c.check(*f.store.user.peek());
}

// The case names become part of the test names through the lambda at the end, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rule, ProfileBuilding,
    ::testing::Values(
        ProfileCase{"RowWinsAndEmptyStreakGivesOne", 200,
                    R"([{"id":"u1","name":"Row Name","email":"row@example.test","role":"student",
                        "profile_image":"https://img/u1.png","phone":null,"address":"Pune","bio":null,
                        "class_name":"12","streak_count":null}])",
                    Json{{"name", "Meta Name"}, {"phone", "9000000000"}},
                    [](const UserProfile& p) {
                      EXPECT_EQ(p.id, "u1");
                      EXPECT_EQ(p.name, "Row Name");
                      EXPECT_EQ(p.email, "row@example.test");
                      EXPECT_EQ(p.profileImage, "https://img/u1.png");
                      EXPECT_EQ(p.phone, "9000000000");  // null column falls back to metadata
                      EXPECT_EQ(p.address, "Pune");
                      // bio is null in the row and absent from the metadata, so it ends up empty
                      // instead of becoming empty text.
                      EXPECT_FALSE(p.bio);
                      // The row exists but its streak is null, and the metadata has none either:
                      // the result is 1.
                      EXPECT_EQ(p.streak_count, 1);
                      EXPECT_EQ(p.user_metadata["name"], "Meta Name");
                    }},
        ProfileCase{"EmptyTextNameIsKept", 200, R"([{"id":"u1","name":"","streak_count":4}])",
                    Json{{"name", "Meta Name"}},
                    [](const UserProfile& p) {
                      // Only a null or missing column falls back to the metadata. Empty text
                      // counts as a value, so "Meta Name" must not replace it.
                      EXPECT_EQ(p.name, "");
                      EXPECT_EQ(p.streak_count, 4);
                    }},
        ProfileCase{
            "MissingRowTakesMetadataStreak", 200, "[]",
            Json{
                {"name", "Meta Name"}, {"streak_count", 5}, {"profile_image", "https://img/m.png"}},
            [](const UserProfile& p) {
              // With no row at all the streak is taken from the metadata, 5 here, before the
              // default of 1 comes into play.
              EXPECT_EQ(p.streak_count, 5);
              EXPECT_EQ(p.name, "Meta Name");
              // Neither the row nor the metadata has an email, so the address of the auth user in
              // the token answer is used.
              EXPECT_EQ(p.email, "auth@example.test");
              EXPECT_EQ(p.profileImage, "https://img/m.png");
              EXPECT_FALSE(p.role);
            }},
        ProfileCase{"UnreadableRowFallsBackToTheAuthUser", 500, R"({"message":"boom"})",
                    Json::object(),
                    [](const UserProfile& p) {
                      // A 500 is handled like a missing row. With empty metadata as well, only the
                      // auth email and the default streak of 1 remain.
                      EXPECT_EQ(p.email, "auth@example.test");
                      EXPECT_EQ(p.streak_count, 1);
                      EXPECT_FALSE(p.name);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionStore, FailedStoredSessionRefreshLeavesSignedOut) {
  SessionFixture f;
  auto json = Json::parse(tokenAnswer());
  // Ten seconds in the past, so the access token has run out and initialize() must turn to the
  // refresh token.
  json["expires_at"] = f.client->auth().nowSeconds() - 10;
  f.storage->setItem("sb-abcd-auth-token", json.dump());
  // A refused refresh has to end like a start with no session: initialized, no user and no error
  // to show.
  f.http->on("POST", "grant_type=refresh_token", 400,
             R"({"code":"refresh_token_not_found","message":"gone"})");
  f.run(f.store.initialize());
  EXPECT_FALSE(f.store.user.peek());
  EXPECT_TRUE(f.store.isInitialized.peek());
  EXPECT_FALSE(f.store.error.peek());
}

// isInitialized is still false at the end because initialize() never ran here; a sign-in sets the
// user and leaves that flag alone.
TEST(SessionStore, SignInBuildsTheProfileWithoutTouchingInitialized) {
  SessionFixture f;
  f.http->on("POST", "grant_type=password", 200, tokenAnswer());
  f.http->on("GET", "/rest/v1/users", 200, R"([{"id":"u1","name":"Asha","streak_count":3}])");
  auto r = f.run(f.store.signInWithEmail("asha@example.test", "pw"));
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(f.store.user.peek());
  EXPECT_EQ(f.store.user.peek()->name, "Asha");
  EXPECT_EQ(f.store.user.peek()->streak_count, 3);
  EXPECT_FALSE(f.store.isInitialized.peek());
  EXPECT_FALSE(f.store.loading.peek());
}

// A status of 0 is no HTTP status: it tells the test body to script a transport failure, and the
// case's body is then unused.
struct FailureCase {
  const char* name;
  // Takes the store as an argument because the table is built before the fixture whose store the
  // action will run on.
  std::function<Task<Result<void>>(SessionStore&)> action;
  const char* urlPart;
  int status;
  const char* body;
  const char* message;
};

class ActionFailures : public ::testing::TestWithParam<FailureCase> {};

// A failure must be reported in both places, the returned Result and store.error, with the same
// text. It must also lower loading again and leave no user behind.
TEST_P(ActionFailures, ReportTheMessageTwice) {
  SessionFixture f;
  const auto& c = GetParam();
  if (c.status == 0) {
    // No answer at all: the service cannot be reached.
    f.http->on("*", c.urlPart, [](const HttpRequest&) -> Result<HttpResponse> {
      // This raw transport text must not reach the student: the OtpUnreachable case expects the
      // friendlier sentence about the internet connection instead.
      return Error{"Network request failed: Couldn't connect to server", 0, {}};
    });
  } else {
    f.http->on("*", c.urlPart, c.status, c.body);
  }
  auto r = f.run(c.action(f.store));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, c.message);
  EXPECT_EQ(f.store.error.peek(), c.message);
  EXPECT_FALSE(f.store.loading.peek());
  EXPECT_FALSE(f.store.user.peek());
}

// Refusals from the service pass their message through unchanged. A 200 alone is not enough,
// though: the two cases "WithoutSession" get a user id but no tokens, and the store has to supply
// its own message for them.
INSTANTIATE_TEST_SUITE_P(
    Actions, ActionFailures,
    ::testing::Values(
        FailureCase{"WrongPassword",
                    [](SessionStore& s) { return s.signInWithEmail("a@example.test", "x"); },
                    "grant_type=password", 400,
                    R"({"code":"invalid_credentials","message":"Invalid login credentials"})",
                    "Invalid login credentials"},
        FailureCase{"SignInWithoutSession",
                    [](SessionStore& s) { return s.signInWithEmail("a@example.test", "x"); },
                    "grant_type=password", 200, R"({"id":"u1"})", "Invalid credentials"},
        FailureCase{"CodeWithoutSession",
                    [](SessionStore& s) { return s.verifyEmailOtp("a@example.test", "1"); },
                    "/auth/v1/verify", 200, R"({"id":"u1"})", "Invalid verification code"},
        FailureCase{
            "OtpUnreachable", [](SessionStore& s) { return s.signInWithOtp("a@example.test"); },
            "/auth/v1/otp", 0, "",
            "Can't reach Kestrova right now. Check your internet connection and try again."},
        FailureCase{"ResetRefused",
                    [](SessionStore& s) { return s.resetPasswordForEmail("a@example.test"); },
                    "/auth/v1/recover", 429,
                    R"({"code":"over_email_send_rate_limit","message":"Too many mails"})",
                    "Too many mails"},
        FailureCase{"SignUpRefused",
                    [](SessionStore& s) {
                      return s.signUpWithEmail("Ravi", "r@example.test", "pw", "9876543210",
                                               "student");
                    },
                    "/auth/v1/signup", 422,
                    R"({"code":"user_already_exists","message":"User already registered"})",
                    "User already registered"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign-up answer carries a user but no tokens, and the store still has to write the users row
// and set the user from it.
TEST(SessionStore, SignUpWritesTheRowAndLeavesNoStreak) {
  SessionFixture f;
  f.http->on(
      "POST", "/auth/v1/signup", 200,
      R"({"id":"u7","email":"r@example.test","user_metadata":{"name":"Ravi","phone":"9876543210","role":"student"}})");
  f.http->on("POST", "/rest/v1/users", 201, "");
  auto r = f.run(f.store.signUpWithEmail("Ravi", "r@example.test", "pw", "9876543210", "student"));
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The first request to the table must already be the write, so no read of the row may come
  // before it.
  auto upsert = f.http->requestsTo("/rest/v1/users").at(0);
  EXPECT_EQ(upsert.method, "POST");
  // This header makes the insert an upsert: a row that already exists for the id is merged with
  // the new values instead of being refused as a duplicate.
  EXPECT_EQ(upsert.header("Prefer"), "resolution=merge-duplicates");
  // Both sides are parsed first, so key order and spacing don't matter. profile_image must be sent
  // as an explicit null, since leaving it out would make the objects differ.
  EXPECT_EQ(Json::parse(upsert.body),
            Json::parse(R"({"id":"u7","name":"Ravi","email":"r@example.test",
      "phone":"9876543210","role":"student","profile_image":null})"));
  const auto& p = *f.store.user.peek();
  EXPECT_EQ(p.id, "u7");
  EXPECT_EQ(p.name, "Ravi");
  EXPECT_EQ(p.role, "student");
  // Unlike a profile restored by initialize(), where a missing streak becomes 1, a fresh sign-up
  // leaves the streak empty.
  EXPECT_FALSE(p.streak_count);
  EXPECT_FALSE(p.profileImage);
  EXPECT_EQ(p.user_metadata["phone"], "9876543210");
}

// The account is created but its row is refused. The whole sign-up then counts as failed, with the
// database's message in the result, no user set and a line on the console.
TEST(SessionStore, SignUpWhoseRowCannotBeWrittenStaysSignedOutAndSaysWhy) {
  SessionFixture f;
  f.http->on("POST", "/auth/v1/signup", 200,
             R"({"id":"u7","email":"r@example.test","user_metadata":{}})");
  f.http->on(
      "POST", "/rest/v1/users", 403,
      R"({"code":"42501","message":"new row violates row-level security policy for table \"users\""})");
  ::testing::internal::CaptureStderr();
  auto r = f.run(f.store.signUpWithEmail("Ravi", "r@example.test", "pw", "9876543210", "student"));
  auto console = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "new row violates row-level security policy for table \"users\"");
  EXPECT_FALSE(f.store.user.peek());
  EXPECT_NE(console.find("SignUp Error:"), std::string::npos);
}

TEST(SessionStore, SignOutWithTheServiceUnreachableStillSignsOut) {
  SessionFixture f;
  // Starting from a restored session gives the sign-out something to clear; the ASSERT on the user
  // below confirms it before the logout is tried.
  f.storeSession();
  f.http->on("GET", "/rest/v1/users", 200, "[]");
  f.run(f.store.initialize());
  ASSERT_TRUE(f.store.user.peek());
  f.http->on("POST", "/auth/v1/logout", [](const HttpRequest&) -> Result<HttpResponse> {
    return Error{"Network request failed: Could not resolve host", 0, {}};
  });
  ::testing::internal::CaptureStderr();
  // Succeeds although the revocation never got through, because ending the session on this side is
  // what counts. The capture around it keeps any console output out of the test log.
  ASSERT_TRUE(f.run(f.store.signOut()).ok());
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(f.store.user.peek());
  EXPECT_FALSE(f.store.error.peek());
  // The tokens are gone from the store, so the next start finds nobody.
  EXPECT_FALSE(f.storage->getItem("sb-abcd-auth-token"));
}

TEST(SessionStore, UpdateProfileTouchesMemoryOnly) {
  SessionFixture f;
  f.store.updateProfile({.name = Text("Nobody")});
  EXPECT_FALSE(f.store.user.peek());  // signed out: nothing happens

  f.storeSession();
  f.http->on("GET", "/rest/v1/users", 200,
             R"([{"id":"u1","name":"Asha","bio":"Hi","streak_count":2}])");
  f.run(f.store.initialize());
  // Forgets the requests made by initialize(), so the last check speaks for updateProfile() alone.
  f.http->clearRequests();
  // Just two fields are given. Those left out must keep their values, which the name and bio
  // checks below confirm.
  f.store.updateProfile({.profileImage = Text("https://img/new.png"), .streak_count = Integer(6)});
  const auto& p = *f.store.user.peek();
  EXPECT_EQ(p.profileImage, "https://img/new.png");
  EXPECT_EQ(p.streak_count, 6);
  EXPECT_EQ(p.name, "Asha");
  EXPECT_EQ(p.bio, "Hi");
  EXPECT_TRUE(f.http->requests().empty());
}

TEST(SessionStore, OneTimeLinkAndResetUseTheirRedirects) {
  SessionFixture f;
  // One entry answers both calls, since "/auth/v1/" is part of the otp and the recover URL alike.
  f.http->on("POST", "/auth/v1/", 200, "{}");
  ASSERT_TRUE(f.run(f.store.signInWithOtp("new@example.test")).ok());
  ASSERT_TRUE(f.run(f.store.resetPasswordForEmail("new@example.test")).ok());
  auto otp = f.http->requestsTo("/auth/v1/otp").at(0);
  // The redirect travels as a query value, so its "://" must arrive encoded as %3A%2F%2F. The link
  // leads to login and the reset mail to reset-password.
  EXPECT_NE(otp.url.find("redirect_to=zurarovaduduru%3A%2F%2Flogin"), std::string::npos);
  // Asks the service to create an account for an address it doesn't know yet, so a new student can
  // use the link too.
  EXPECT_EQ(Json::parse(otp.body)["create_user"], true);
  EXPECT_NE(f.http->requestsTo("/auth/v1/recover")
                .at(0)
                .url.find("redirect_to=zurarovaduduru%3A%2F%2Freset-password"),
            std::string::npos);
  // Sending a mail signs nobody in; the user stays unset until a session arrives.
  EXPECT_FALSE(f.store.user.peek());
  EXPECT_FALSE(f.store.loading.peek());
}

// A window of its own over a shared data folder.
struct Window {
  // Members are built in this order whatever the constructor lists: client needs local and http,
  // and store needs client. Moving one up would hand over an object that isn't built yet.
  LocalStore local;
  std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
  BackendClient client;
  SessionStore store{client};

  // The socket factory returns a null pointer, so no window opens a real connection. The folder is
  // the one thing two windows share; each has its own transport.
  explicit Window(const std::filesystem::path& dir)
      : local(dir),
        client(
            testing::testSettings(), http, std::make_shared<LocalStoreKeyValues>(local),
            [](const std::string&, WebSocket::Handlers) { return std::unique_ptr<WebSocket>(); }) {
    // Scripted in each window because a window that picks up a session from the folder fetches the
    // profile through its own transport.
    http->on("GET", "/rest/v1/users", 200, R"([{"id":"u1","name":"Asha","streak_count":3}])");
    http->on("POST", "/auth/v1/logout", 204, "");
  }
};

// Two windows over one data folder: a sign-in in one restores the student in
// the other, a sign-out in one signs the other out.
TEST(SessionStore, FollowsASignInAndASignOutInAnotherWindow) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kestrova-session-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, which is why the pattern is a
  // writable string and not a literal.
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  {
    // The loop is declared before the windows so that it outlives them, and the inner block ends
    // all three before the folder is removed.
    Loop loop;
    Window a(dir), b(dir);
    blockOn(a.store.initialize());
    blockOn(b.store.initialize());
    // Window b must begin signed out, so that a user seen there later can only come from the
    // sign-in in a.
    ASSERT_FALSE(b.store.user.peek());

    a.http->on("POST", "grant_type=password", 200, tokenAnswer());
    ASSERT_TRUE(blockOn(a.store.signInWithEmail("asha@example.test", "pw")).ok());
    // Makes b read the shared folder again. Restoring the session then takes a users request, so
    // the loop has to run until the user appears.
    b.local.reload();
    ASSERT_TRUE(loop.runUntil([&] { return b.store.user.peek().has_value(); }));
    EXPECT_EQ(b.store.user.peek()->name, "Asha");
    EXPECT_EQ(b.store.user.peek()->streak_count, 3);
    EXPECT_FALSE(b.store.loading.peek());

    ASSERT_TRUE(blockOn(b.store.signOut()).ok());
    // No loop run follows: the sign-out has to take effect within reload() itself, since dropping
    // the user needs no request.
    a.local.reload();
    EXPECT_FALSE(a.store.user.peek());
    EXPECT_FALSE(a.store.error.peek());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrova
