// Two windows over one data folder share one signed-in session: each follows
// what the other stores, and they take turns to refresh it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "frontend/backend/LocalStoreKeyValues.h"
#include "tests/backend/BackendFixture.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::testSettings;

std::string tokenAnswer(const std::string& access, const std::string& refresh,
                        std::int64_t expiresIn) {
  Json user{{"id", "u1"}, {"email", "asha@example.test"}};
  return Json{{"access_token", access},
              {"token_type", "bearer"},
              {"expires_in", expiresIn},
              {"refresh_token", refresh},
              {"user", user}}
      .dump();
}

// A scripted transport that can hold refresh requests back until released,
// as a slow network would.
class Transport final : public HttpTransport {
 public:
  ScriptedTransport script;
  bool holdRefreshes = false;
  int refreshes = 0;

  void send(HttpRequest request, Done done) override {
    if (request.url.find("grant_type=refresh_token") != std::string::npos) {
      ++refreshes;
      if (holdRefreshes) {
        held_.emplace_back(std::move(request), std::move(done));
        return;
      }
    }
    script.send(std::move(request), std::move(done));
  }
  void release() {
    for (auto& [request, done] : std::exchange(held_, {}))
      script.send(std::move(request), std::move(done));
  }

 private:
  std::vector<std::pair<HttpRequest, Done>> held_;
};

struct Window {
  LocalStore local;
  std::shared_ptr<Transport> http = std::make_shared<Transport>();
  BackendClient client;
  std::vector<std::optional<std::string>> heardUsers;  // user id of each change, none for sign-out
  std::vector<std::string> bearers;

  explicit Window(const fs::path& dir)
      : local(dir),
        client(
            testSettings(), http, std::make_shared<LocalStoreKeyValues>(local),
            [](const std::string&, WebSocket::Handlers) { return std::unique_ptr<WebSocket>(); }) {
    client.auth().onSessionChangedElsewhere([this](const std::optional<Session>& session) {
      heardUsers.push_back(session ? std::optional(session->user.id) : std::nullopt);
    });
    client.auth().onAccessTokenChanged(
        [this](const std::string& bearer) { bearers.push_back(bearer); });
  }
};

class SharedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrova-shared-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    a_ = std::make_unique<Window>(dir_);
    b_ = std::make_unique<Window>(dir_);
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    fs::remove_all(dir_);
  }

  void signIn(Window& w, std::int64_t expiresIn) {
    w.http->script.once("POST", "grant_type=password", 200,
                        tokenAnswer("access-1", "refresh-1", expiresIn));
    auto r = blockOn(w.client.auth().signInWithPassword("asha@example.test", "secret"));
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  // Both windows signed in with the same session: B, started signed out,
  // followed A's sign-in.
  void bothSignedIn(std::int64_t expiresIn) {
    ASSERT_FALSE(blockOn(b_->client.auth().getSession()).value());
    signIn(*a_, expiresIn);
    b_->local.reload();
    ASSERT_EQ(b_->heardUsers.size(), 1u);
  }

  Loop loop_;
  fs::path dir_;
  std::unique_ptr<Window> a_, b_;
};

TEST_F(SharedSession, ASignInAndASignOutInOneWindowReachTheOther) {
  ASSERT_FALSE(blockOn(b_->client.auth().getSession()).value());  // B started signed out
  signIn(*a_, 3600);
  b_->local.reload();
  EXPECT_EQ(b_->heardUsers, (std::vector<std::optional<std::string>>{"u1"}));
  EXPECT_EQ(b_->bearers, (std::vector<std::string>{"access-1"}));
  auto session = blockOn(b_->client.auth().getSession());
  ASSERT_TRUE(session.ok() && session.value());
  EXPECT_EQ(session.value()->access_token, "access-1");
  EXPECT_TRUE(b_->http->script.requests().empty());

  b_->http->script.on("POST", "/auth/v1/logout", 204, "");
  ASSERT_TRUE(blockOn(b_->client.auth().signOut()).ok());
  a_->local.reload();
  EXPECT_EQ(a_->heardUsers, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(a_->bearers.back(), "public-anon-key");
  EXPECT_FALSE(blockOn(a_->client.auth().getSession()).value());
  EXPECT_TRUE(b_->heardUsers.size() == 1);  // its own sign-out is not news to B
}

// Both windows find the session due at once: A takes the lock and refreshes;
// B waits without blocking its loop, then takes up A's tokens and never
// presents the refresh token A spent.
TEST_F(SharedSession, WindowsTakeTurnsAndTheSecondTakesUpTheFirstsTokens) {
  bothSignedIn(30);  // inside the refresh margin
  a_->http->holdRefreshes = true;
  a_->http->script.on("POST", "grant_type=refresh_token", 200,
                      tokenAnswer("access-2", "refresh-2", 3600));
  b_->http->script.on(
      "POST", "grant_type=refresh_token", 400,
      R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})");

  std::optional<Result<Session>> fromA, fromB;
  Scope scope;
  scope.spawn([](AuthClient& auth, std::optional<Result<Session>>& out) -> Task<void> {
    out.emplace(co_await auth.refreshSession());
  }(a_->client.auth(), fromA));
  scope.spawn([](AuthClient& auth, std::optional<Result<Session>>& out) -> Task<void> {
    auto s = co_await auth.getSession();
    out.emplace(s ? Result<Session>(*s.value()) : Result<Session>(s.error()));
  }(b_->client.auth(), fromB));

  // A's request is out; B keeps trying the lock on the loop's timers.
  loop_.runUntil([] { return false; }, Loop::Duration(350));
  EXPECT_FALSE(fromA || fromB);
  a_->http->release();
  ASSERT_TRUE(loop_.runUntil([&] { return fromA && fromB; }));

  ASSERT_TRUE(fromA->ok());
  ASSERT_TRUE(fromB->ok()) << fromB->error().message;
  EXPECT_EQ(fromA->value().access_token, "access-2");
  EXPECT_EQ(fromB->value().refresh_token, "refresh-2");
  EXPECT_EQ(a_->http->refreshes, 1);
  EXPECT_EQ(b_->http->refreshes, 0);
  EXPECT_EQ(b_->bearers.back(), "access-2");
}

// A window that missed the other's refresh still re-reads the store under
// the lock before it spends its token, and finds it spent.
TEST_F(SharedSession, AWindowBehindTheStoreRefreshesNothing) {
  bothSignedIn(30);
  a_->http->script.on("POST", "grant_type=refresh_token", 200,
                      tokenAnswer("access-2", "refresh-2", 3600));
  ASSERT_TRUE(blockOn(a_->client.auth().refreshSession()).ok());

  auto s = blockOn(b_->client.auth().getSession());  // B has not reloaded: its copy is due
  ASSERT_TRUE(s.ok() && s.value());
  EXPECT_EQ(s.value()->access_token, "access-2");
  EXPECT_EQ(b_->http->refreshes, 0);
}

// The session ends in another window while A's refresh is on the way (a
// sign-out there needs no refresh when its tokens are not yet due): the end
// stands, A does not write the refreshed session back.
TEST_F(SharedSession, ASessionEndedElsewhereDuringARefreshStaysEnded) {
  bothSignedIn(30);
  a_->http->holdRefreshes = true;
  a_->http->script.on("POST", "grant_type=refresh_token", 200,
                      tokenAnswer("access-2", "refresh-2", 3600));
  std::optional<Result<Session>> fromA;
  Scope scope;
  scope.spawn([](AuthClient& auth, std::optional<Result<Session>>& out) -> Task<void> {
    out.emplace(co_await auth.refreshSession());
  }(a_->client.auth(), fromA));

  ASSERT_TRUE(LocalStore(dir_).removeItem("sb-abcd-auth-token").ok());
  a_->http->release();
  ASSERT_TRUE(loop_.runUntil([&] { return fromA.has_value(); }));
  EXPECT_FALSE(fromA->ok());
  EXPECT_FALSE(LocalStore(dir_).getItem("sb-abcd-auth-token"));
  EXPECT_FALSE(blockOn(a_->client.auth().getSession()).value());
  EXPECT_EQ(a_->heardUsers, (std::vector<std::optional<std::string>>{std::nullopt}));
}

}  // namespace
}  // namespace kestrova
