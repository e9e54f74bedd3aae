/*
 * Runs LinkOpener against the whole front end with scripted HTTP answers and checks what an opened
 * address does to the session, the route and the messages shown. A test stores an earlier session
 * if it needs one, calls start(), scripts the tokens the service knows with recognise(), then
 * calls open(). The outcome is read from the session in memory, from session storage and from the
 * page, since a sign-in has to reach all three.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frontend/app/LinkOpener.h"
#include "frontend/app/Root.h"
#include "frontend/runtime/testing/Harness.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using testing::FrameWorld;
using testing::Harness;

// The refresh token is derived from the access token, so a stored pair can be traced to its link:
// good.token.1 comes with refresh-good.token.1. The type stays magiclink for reset-password links
// too.
std::string linkTo(const std::string& host, const std::string& token) {
  return "zurarovaduduru://" + host + "#access_token=" + token +
         "&expires_in=3600&refresh_token=refresh-" + token + "&token_type=bearer&type=magiclink";
}

// Each user gets the same name, so tests tell users apart by id and email.
std::string userJson(const std::string& id, const std::string& email) {
  return nlohmann::json{{"id", id}, {"email", email}, {"user_metadata", {{"name", "Bo"}}}}.dump();
}

class LinkOpenerTest : public ::testing::Test {
 protected:
  // Must run before open() and before any use of h or links, which are null until then. The
  // onboarding flag, and a stored session if the test wants one, have to be in place before Root
  // is built.
  void start(const std::string& path = "/login") {
    ASSERT_TRUE(world.local->setItem("hasOnboarded", "true"));
    h = std::make_unique<Harness>(std::make_unique<Root>(world.app()), path);
    links =
        std::make_unique<LinkOpener>(*world.backend, *world.session, h->page().ui(), h->router());
  }
  // The service recognises `token` as the access token of this user.
  void recognise(const std::string& token, const std::string& id, const std::string& email) {
    // The handler runs long after this call returns, so it captures its strings by copy. A request
    // with any other bearer token gets the 403 below, which is how a forged link looks to the
    // program.
    world.http->on("GET", "/auth/v1/user", [=](const HttpRequest& r) -> Result<HttpResponse> {
      for (const auto& [name, value] : r.headers) {
        if (name == "Authorization" && value == "Bearer " + token) {
          return ScriptedTransport::json(200, userJson(id, email));
        }
      }
      return ScriptedTransport::json(
          403,
          R"({"code":"bad_jwt","message":"invalid JWT: unable to parse or verify signature, signature is invalid"})");
    });
  }
  void open(const std::string& address) {
    links->open(address);
    h->settle();
  }
  // Reads storage under the key the auth client uses, so it shows what was persisted, not what the
  // session holds in memory.
  std::optional<std::string> storedSession() {
    return world.sessionStorage->getItem(world.backend->auth().storageKey());
  }
  // Gives an empty string when no alert is on the page, so a search for a message fails as a check
  // instead of reading through null.
  std::string toast() {
    auto* node = h->findByAttr("role", "alert");
    return node ? node->textContent() : "";
  }
  bool showsDashboard() { return h->findByText("Loading your content...") != nullptr; }

  // Members are destroyed in reverse order: links goes first, then h, then world. LinkOpener is
  // built from parts of both others, so keep this order.
  FrameWorld world;
  std::unique_ptr<Harness> h;
  std::unique_ptr<LinkOpener> links;
};

// Nobody is signed in beforehand, so no question may be asked; the link's own tokens must end up
// in storage.
TEST_F(LinkOpenerTest, ASignInLinkSignsInOnceTheServiceKnowsItsTokenAndLandsOnTheDashboard) {
  start();
  recognise("good.token.1", "u2", "bo@example.com");
  open(linkTo("login", "good.token.1"));

  ASSERT_TRUE(world.session->user.peek());
  EXPECT_EQ(world.session->user.peek()->id, "u2");
  EXPECT_EQ(h->router().current().path, "/dashboard");
  EXPECT_TRUE(showsDashboard());
  // With nothing stored, the empty object makes the comparisons below fail instead of the parse
  // throwing.
  auto stored = nlohmann::json::parse(storedSession().value_or("{}"));
  EXPECT_EQ(stored["access_token"], "good.token.1");
  EXPECT_EQ(stored["refresh_token"], "refresh-good.token.1");
  EXPECT_TRUE(h->confirms.empty());
}

// The rows share one running program, so each also relies on the one before having left nobody
// signed in. The first two are refused by the service; the third carries its error in the address,
// and its own description is shown.
TEST_F(LinkOpenerTest, ForgedExpiredOrUsedLinksSignNobodyInAndSaySo) {
  start();
  recognise("good.token.1", "u2", "bo@example.com");
  const struct {
    const char* what;
    std::string address;
    std::string says;
  } cases[] = {
      {"forged token", linkTo("login", "forged.token.x"),
       "This link is invalid or has expired. Please ask for a new one."},
      {"forged recovery", linkTo("reset-password", "forged.token.y"),
       "This link is invalid or has expired. Please ask for a new one."},
      {"used or expired at the service",
       "zurarovaduduru://login#error=access_denied&error_code=otp_expired"
       "&error_description=Email+link+is+invalid+or+has+expired",
       "Email link is invalid or has expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.address);
    EXPECT_FALSE(world.session->user.peek());
    EXPECT_FALSE(storedSession());
    EXPECT_EQ(h->router().current().path, "/login");
    EXPECT_NE(toast().find(c.says), std::string::npos) << toast();
  }
}

// The same link is opened twice: a refusal leaves both the user and the stored token of u1
// untouched, and consent replaces them.
TEST_F(LinkOpenerTest, AnotherStudentIsReplacedOnlyWhenTheStudentSaysSo) {
  world.storeSession("u1", "ana@example.com");
  start("/courses");
  recognise("bo.token.1", "u2", "bo@example.com");

  h->confirmAnswers = {false};
  open(linkTo("login", "bo.token.1"));
  ASSERT_EQ(h->confirms.size(), 1u);
  EXPECT_EQ(h->confirms[0], "Sign in as bo@example.com?");
  EXPECT_EQ(world.session->user.peek()->id, "u1");
  EXPECT_EQ(nlohmann::json::parse(*storedSession())["access_token"], "access-u1");

  h->confirmAnswers = {true};
  open(linkTo("login", "bo.token.1"));
  // The harness keeps earlier questions, so the second one brings the count to 2.
  EXPECT_EQ(h->confirms.size(), 2u);
  EXPECT_EQ(world.session->user.peek()->id, "u2");
  EXPECT_EQ(h->router().current().path, "/dashboard");
}

// The user id decides whether to ask: the link is for u1, who is already signed in, so the new
// token replaces the old one silently.
TEST_F(LinkOpenerTest, TheSameStudentIsNotAskedAndADeadLinkWhileSignedInIsAMessageBox) {
  world.storeSession("u1", "ana@example.com");
  start("/courses");
  recognise("ana.token.2", "u1", "ana@example.com");
  open(linkTo("login", "ana.token.2"));
  EXPECT_TRUE(h->confirms.empty());
  EXPECT_EQ(nlohmann::json::parse(*storedSession())["access_token"], "ana.token.2");

  open(
      "zurarovaduduru://"
      "login#error=access_denied&error_description=Email+link+is+invalid+or+has+expired");
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Email link is invalid or has expired"});
  EXPECT_EQ(world.session->user.peek()->id, "u1");
}

// Without the old password, a new one is chosen only in a session a reset
// link opened: reached any other way, the form sends the student on.
TEST_F(LinkOpenerTest, TheNewPasswordFormNeedsAResetLinksSession) {
  world.storeSession("u1", "ana@example.com");
  start("/setnewpassword");
  h->settle();
  EXPECT_EQ(h->router().current().path, "/dashboard");
  EXPECT_EQ(h->findByText("Set a new password"), nullptr);

  // A sign-in link opens a fresh session but not a recovery one, so the form still turns the
  // student away.
  recognise("ana.token.3", "u1", "ana@example.com");
  open(linkTo("login", "ana.token.3"));
  h->router().navigate("/setnewpassword");
  h->settle();
  EXPECT_EQ(h->router().current().path, "/dashboard");
  EXPECT_EQ(h->findByText("Set a new password"), nullptr);
}

TEST_F(LinkOpenerTest,
       AResetLinkOpensTheNewPasswordFormWhichSetsThePasswordWithTheRecoverySession) {
  start();
  recognise("recovery.token.1", "u2", "bo@example.com");
  open(linkTo("reset-password", "recovery.token.1"));
  EXPECT_EQ(h->router().current().path, "/setnewpassword");
  EXPECT_NE(h->findByText("Set a new password"), nullptr);
  EXPECT_NE(h->findByText("Choose a new password for bo@example.com."), nullptr);

  // The form is looked up once and submitted again after each refusal, so a refusal must leave it
  // on the page.
  auto& form = *h->findAll([](const testing::DomNode& n) { return n.tag == "form"; }).front();
  // Each row passes the checks of the rows above it: abc12 is filled in but has 5 characters, and
  // abc123 has the 6 required but differs from its confirmation.
  const struct {
    const char* password;
    const char* confirmation;
    const char* says;
  } refused[] = {
      {"", "", "Please fill in all fields"},
      {"abc12", "abc12", "Password must be at least 6 characters"},
      {"abc123", "abc124", "Passwords do not match"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.says);
    h->input(h->getByRole("textbox", "New Password"), c.password);
    h->input(h->getByRole("textbox", "Confirm Password"), c.confirmation);
    h->submit(form);
    EXPECT_NE(toast().find(c.says), std::string::npos) << toast();
  }
  EXPECT_TRUE(world.http->requestsTo("PUT").empty());

  world.http->on("PUT", "/auth/v1/user", 200, userJson("u2", "bo@example.com"));
  h->input(h->getByRole("textbox", "New Password"), "abc123");
  h->input(h->getByRole("textbox", "Confirm Password"), "abc123");
  h->submit(form);
  // The GET that checked the token went to the same path, so the update is the last request in the
  // list.
  auto puts = world.http->requestsTo("/auth/v1/user");
  ASSERT_FALSE(puts.empty());
  EXPECT_EQ(puts.back().method, "PUT");
  EXPECT_EQ(nlohmann::json::parse(puts.back().body)["password"], "abc123");
  EXPECT_EQ(h->alerts.back(), "Success: Your password has been updated successfully.");
  EXPECT_EQ(h->router().current().path, "/dashboard");
}

// The wire is paused before start(), which holds back the restore of the stored session. A link
// handled at once would find nobody signed in and would replace u1 without asking.
TEST_F(LinkOpenerTest, ALinkThatArrivesDuringTheRestoreWaitsForIt) {
  world.storeSession("u1", "ana@example.com");
  world.wire->pause();
  start("/");
  recognise("bo.token.1", "u2", "bo@example.com");
  h->confirmAnswers = {false};
  open(linkTo("login", "bo.token.1"));
  // The token is not even checked with the service while the restore is pending.
  EXPECT_TRUE(world.http->requestsTo("/auth/v1/user").empty());

  world.wire->release();
  h->settle();
  world.wire->release();
  h->settle();
  // The restored student is known by then, so the question is asked.
  EXPECT_EQ(h->confirms, std::vector<std::string>{"Sign in as bo@example.com?"});
  EXPECT_EQ(world.session->user.peek()->id, "u1");
}

// Each address carries both tokens and a lifetime, so it is the scheme, the host or the length
// that rules it out. The wide /auth/v1/ path shows that no token was sent to the service for
// checking.
TEST_F(LinkOpenerTest, OtherAddressesAreIgnoredWithoutARequest) {
  start();
  for (const std::string& address :
       {std::string("https://example.com/#access_token=a.b.c&refresh_token=r&expires_in=1"),
        std::string("zurarovaduduru://elsewhere#access_token=a.b.c&refresh_token=r&expires_in=1"),
        "zurarovaduduru://login#access_token=a.b.c&refresh_token=r&expires_in=1&pad=" +
            std::string(10000, 'x')}) {
    open(address);
  }
  EXPECT_TRUE(world.http->requestsTo("/auth/v1/").empty());
  EXPECT_FALSE(world.session->user.peek());
  EXPECT_EQ(h->router().current().path, "/login");
}

}  // namespace
}  // namespace kestrova
