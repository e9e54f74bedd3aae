/*
 * Drives the whole Root screen tree in a test harness and checks which screen appears for a start
 * path, a session and stored flags, and what the router's history holds afterwards. A test first
 * arranges the world (session, onboarding flag, theme record, paused wire), then starts Root over
 * it, then clicks or types by role and label and compares the result. Screens are recognised by a
 * heading or a single text, so a change of wording in the app has to be followed in the helpers
 * here.
 */
#include <gtest/gtest.h>

#include "frontend/app/Root.h"
#include "frontend/runtime/testing/Harness.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using testing::FrameWorld;
using testing::Harness;

class RootTest : public ::testing::Test {
 protected:
  // Root is built from world.app() at this call, so a test stores its session and flags before
  // calling. The returned harness lives in the test body and so is destroyed before the fixture's
  // world, which Root was built from.
  std::unique_ptr<Harness> start(const std::string& path) {
    return std::make_unique<Harness>(std::make_unique<Root>(world.app()), path);
  }
  // Searches for all matches instead of demanding one, so a heading that is absent gives false and
  // not a failed lookup.
  static bool shows(Harness& h, std::string_view heading) {
    return !h.findAllByRole("heading", heading).empty();
  }
  static bool showsLogin(Harness& h) { return h.findByText("Welcome back to Kestrova") != nullptr; }
  // The dashboard opens behind its loading overlay.
  static bool showsDashboard(Harness& h) {
    // The text belongs to the overlay, so true means that the dashboard was opened, not that its
    // content has arrived.
    return h.findByText("Loading your content...") != nullptr;
  }
  // Call this only while the login form is on screen: front() needs at least one form in the tree.
  // The accepted answer is scripted before the submit, and both fields are filled before it,
  // because the submit is what starts the sign-in.
  void signIn(Harness& h) {
    world.acceptSignIn("u1", "ana@example.com");
    h.input(h.getByRole("textbox", "Email Address"), "ana@example.com");
    h.input(h.getByRole("textbox", "Password"), "secret1");
    h.submit(*h.findAll([](const testing::DomNode& n) { return n.tag == "form"; }).front());
  }

  FrameWorld world;
};

TEST_F(RootTest, ShowsOnlyTheSpinnerWhileTheSessionIsRestored) {
  world.storeSession("u1", "ana@example.com");
  ASSERT_TRUE(world.local->setItem("hasOnboarded", "true"));
  // Paused before Root starts, so the restore cannot finish and the state in between can be looked
  // at.
  world.wire->pause();
  auto h = start("/");
  EXPECT_EQ(h->findAllByRole("progressbar", "Loading").size(), 1u);
  EXPECT_EQ(h->findByText("Kestrova"), nullptr);

  world.wire->release();
  // Lets the released answers work their way through to the screen before it is examined.
  h->settle();
  EXPECT_TRUE(h->findAllByRole("progressbar").empty());
  EXPECT_TRUE(showsDashboard(*h));
  EXPECT_EQ(h->router().current().path, "/dashboard");
}

TEST_F(RootTest, SignedOutAtDashboardShowsLoginThereAndSigningInShowsTheDashboard) {
  auto h = start("/dashboard");
  EXPECT_TRUE(showsLogin(*h));
  // Login is drawn in place and the address stays, so signing in uncovers the requested screen
  // without a navigation.
  EXPECT_EQ(h->router().current().path, "/dashboard");

  signIn(*h);
  EXPECT_TRUE(showsDashboard(*h));
  EXPECT_EQ(h->router().current().path, "/dashboard");
  EXPECT_NE(h->findByText("Log Out"), nullptr);  // inside the sidebar frame
}

TEST_F(RootTest, SignedInUnlistedPathsAreReplacedByTheDashboard) {
  for (const char* path : {"/", "/login", "/signup", "/onboarding", "/no-such-screen"}) {
    SCOPED_TRACE(path);
    // A new world for each path keeps the storage of one pass out of the next. It is declared
    // before the harness and so outlives it.
    FrameWorld fresh;
    fresh.storeSession("u1", "ana@example.com");
    Harness h(std::make_unique<Root>(fresh.app()), path);
    EXPECT_TRUE(showsDashboard(h));
    EXPECT_EQ(h.router().current().path, "/dashboard");
    // Replaced, not added: going back cannot return to it.
    EXPECT_EQ(h.router().size(), 1u);
    // The history started with one entry at position 0. Adding the dashboard would have left size
    // 2 and position 1.
    EXPECT_EQ(h.router().position(), 0u);
  }
}

// Signed out in another window over the same data folder: this one follows
// to the login screen, and its address with it.
TEST_F(RootTest, ASignOutElsewhereTakesTheWindowToLogin) {
  world.storeSession("u1", "ana@example.com");
  auto h = start("/mycourses");
  ASSERT_TRUE(shows(*h, "My Courses"));
  world.session->user.set(std::nullopt);  // as the session store follows the other window
  h->settle();
  EXPECT_TRUE(showsLogin(*h));
  // Losing a running session moves the address to /login, unlike a signed-out start at /dashboard,
  // which keeps its path.
  EXPECT_EQ(h->router().current().path, "/login");
}

TEST_F(RootTest, SignedInListedPathsStay) {
  world.storeSession("u1", "ana@example.com");
  auto h = start("/mycourses");
  EXPECT_TRUE(shows(*h, "My Courses"));
  EXPECT_EQ(h->router().current().path, "/mycourses");
}

TEST_F(RootTest, SigningInFromLoginLandsOnTheDashboard) {
  ASSERT_TRUE(world.local->setItem("hasOnboarded", "true"));
  auto h = start("/login");
  signIn(*h);
  EXPECT_TRUE(showsDashboard(*h));
  EXPECT_EQ(h->router().current().path, "/dashboard");
  // Position 0 shows that the dashboard took over the login entry; an added entry would stand at
  // position 1.
  EXPECT_EQ(h->router().position(), 0u);
}

TEST_F(RootTest, PasswordResetFillsTheWindowSignedOutAndSitsInTheFrameSignedIn) {
  {
    auto h = start("/resetpassword");
    EXPECT_NE(h->findByText("Change Your Password"), nullptr);
    // "Log Out" sits in the sidebar, so its absence or presence tells whether the frame surrounds
    // the same reset screen.
    EXPECT_EQ(h->findByText("Log Out"), nullptr);
  }
  FrameWorld signedIn;
  signedIn.storeSession("u1", "ana@example.com");
  Harness h(std::make_unique<Root>(signedIn.app()), "/resetpassword");
  EXPECT_NE(h.findByText("Change Your Password"), nullptr);
  EXPECT_NE(h.findByText("Log Out"), nullptr);
}

TEST_F(RootTest, LegalPagesOpenBeforeSigningIn) {
  ASSERT_TRUE(world.local->setItem("hasOnboarded", "true"));
  auto h = start("/login");
  // Pairs the button's label with the heading it opens; they differ only for the first. Going back
  // at the end of a pass matters, since the next button is looked up on the login screen.
  for (auto [link, heading] : {std::pair{"About Us", "About Kestrova LMS"},
                               std::pair{"Terms of Service", "Terms of Service"},
                               std::pair{"Privacy Policy", "Privacy Policy"}}) {
    h->click(h->getByRole("button", link));
    EXPECT_TRUE(shows(*h, heading)) << link;
    h->click(h->getByRole("button", "Back"));
    EXPECT_TRUE(showsLogin(*h));
  }
}

TEST_F(RootTest, FirstStartOffersOnboardingOnceThenLogin) {
  auto h = start("/");
  EXPECT_EQ(h->router().current().path, "/onboarding");
  EXPECT_NE(h->findByText("Learn Anytime, Anywhere"), nullptr);

  h->click(h->getByRole("button", "Skip"));
  EXPECT_EQ(world.local->getItem("hasOnboarded"), "true");
  EXPECT_EQ(h->router().current().path, "/login");
  EXPECT_TRUE(showsLogin(*h));
  // Onboarding replaced its own entry: there is nothing to go back to.
  EXPECT_EQ(h->router().position(), 0u);
}

TEST_F(RootTest, LaterStartsGoStraightToLogin) {
  ASSERT_TRUE(world.local->setItem("hasOnboarded", "true"));
  auto h = start("/");
  // With the flag stored, login is drawn at "/" itself. Without it, the first start moves to
  // /onboarding and from there to /login.
  EXPECT_EQ(h->router().current().path, "/");
  EXPECT_TRUE(showsLogin(*h));
}

TEST_F(RootTest, AppliesTheStoredThemeAndFollowsEveryToggle) {
  ASSERT_TRUE(
      world.local->setItem("theme-storage", R"({"state":{"isDarkMode":true},"version":0})"));
  FrameWorld& w = world;
  // Built again after the record was written, so that the store is constructed with the record in
  // place, and before start(), which hands the world's parts to Root.
  w.theme = std::make_unique<ThemeStore>(*w.local);
  w.storeSession("u1", "ana@example.com");
  auto h = start("/certificates");
  auto classes = h->callsNamed("docclass");
  ASSERT_FALSE(classes.empty());
  // front() is the first call recorded, so this checks the theme applied at start. After the
  // click, back() is the latest call and shows the toggle.
  EXPECT_EQ(classes.front()["args"], (nlohmann::json{{"name", "dark"}, {"on", true}}));
  EXPECT_EQ(h->callsNamed("docattr").front()["args"]["value"], "dark");

  h->click(h->getByRole("button", "Switch to Light Mode"));
  EXPECT_EQ(h->callsNamed("docclass").back()["args"],
            (nlohmann::json{{"name", "dark"}, {"on", false}}));
  EXPECT_EQ(h->callsNamed("docattr").back()["args"]["value"], "light");
  // Compared as text, so the key order and the version field are held fixed along with the flag.
  EXPECT_EQ(world.local->getItem("theme-storage"), R"({"state":{"isDarkMode":false},"version":0})");
  // The sidebar's switch follows the same store.
  EXPECT_EQ(*h->getByRole("switch", "Dark Mode").attr("aria-checked"), "false");
}

}  // namespace
}  // namespace kestrova
