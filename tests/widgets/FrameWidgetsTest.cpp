/*
 * Runs the real Root over a FrameWorld, which supplies the stores, the storage and a scripted
 * transport, and checks what surrounds the signed-in screens: sidebar, header, search shortcut,
 * log-out and the offline notice. Tests register answers or set store values, fire events through
 * the Harness, let it settle, and then look at the drawn tree, the router or the stores. One table
 * goes through the screens to see which of them load again after an outage. The toast and the
 * avatar need no frame and are drawn alone in a Harness.
 */
#include <gtest/gtest.h>

#include "frontend/app/Root.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/SidebarFrame.h"
#include "frontend/widgets/ToastSlot.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using std::chrono::milliseconds;
using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// The signed-in frame, drawn by the real root at `path`.
class SignedInFrame : public ::testing::Test {
 protected:
  // A screen under the page header (the dashboard has a top bar of its own).
  std::unique_ptr<Harness> start(const std::string& path = "/certificates") {
    // The session must be in storage before Root is built, as that is where the app finds its
    // user. Answers a screen needs on its first draw likewise have to be registered before
    // start().
    world.storeSession("u1", "ana@example.com");
    return std::make_unique<Harness>(std::make_unique<Root>(world.app()), path);
  }
  // Gathers every marked entry, not just the first, so a second one marked by mistake makes the
  // comparison fail.
  static std::vector<std::string> activeLabels(Harness& h) {
    std::vector<std::string> labels;
    for (auto* node : h.findAll([](const DomNode& n) {
           auto* current = n.attr("aria-current");
           return current && *current == "page";
         })) {
      labels.push_back(node->textContent());
    }
    return labels;
  }
  // The bell, not the sidebar entry of the same name.
  static DomNode& bell(Harness& h) { return *h.findByAttr("aria-expanded", "false"); }
  static DomNode& handle(Harness& h) { return h.getByRole("separator", "Resize sidebar"); }

  // Belongs to the fixture while each test holds its harness locally, so the world outlives the
  // tree that uses its stores.
  FrameWorld world;
};

TEST_F(SignedInFrame, MarksOnlyTheEntryOfTheCurrentRoute) {
  auto h = start("/dashboard");
  EXPECT_EQ(activeLabels(*h), std::vector<std::string>{"Dashboard"});
  h->click(h->getByRole("button", "My Learning"));
  EXPECT_EQ(h->router().current().path, "/mycourses");
  EXPECT_EQ(activeLabels(*h), std::vector<std::string>{"My Learning"});
  // The details screen has no entry of its own in the sidebar, so the mark has to vanish instead
  // of staying on the last entry.
  h->router().navigate("/coursedetails", {{"course", {{"id", "c1"}}}});
  h->settle();
  EXPECT_TRUE(activeLabels(*h).empty());
}

// Ctrl+K works on every screen of the frame: the page side puts the caret in
// a search field the screen shows; without one the dashboard's search opens.
TEST_F(SignedInFrame, CtrlKLeadsToTheSearchFromEveryScreen) {
  // The shortcut leads to the dashboard, which reads these tables; empty lists are enough for it
  // to draw.
  for (const char* read : {"/rest/v1/courses", "/rest/v1/purchases", "/rest/v1/course_reviews"}) {
    world.http->on("GET", read, 200, "[]");
  }
  auto h = start("/certificates");
  auto shortcuts = h->findAll([](const DomNode& n) { return n.island == "search-shortcut"; });
  ASSERT_EQ(shortcuts.size(), 1u);
  EXPECT_EQ(shortcuts[0]->islandProps["fields"], true);
  // Fires the event by hand, as the page side would when it found no search field. The frame then
  // navigates and passes openSearch in the route state, which makes the dashboard open its dialog.
  h->fire(*shortcuts[0], "shortcut");
  EXPECT_EQ(h->router().current().path, "/dashboard");
  EXPECT_EQ(h->router().current().state["openSearch"], true);
  h->advance(milliseconds(1000));
  // Exactly one dialog: the request carried in the route state must not open it twice.
  EXPECT_EQ(h->findAllByRole("dialog", "Search courses").size(), 1u);
  // The dashboard keeps the one of its own.
  EXPECT_EQ(h->findAll([](const DomNode& n) { return n.island == "search-shortcut"; }).size(), 1u);
}

TEST_F(SignedInFrame, SidebarDragIsClampedAndStoredAtOnce) {
  auto h = start();
  EXPECT_EQ(*h->findByAttr("class", "sidebar")->attr("style"), "width:260px;");

  // The drag starts at x 260 with a width of 260, so the width follows the pointer: x 300 gives
  // 300, while -400 and 2000 are held at 200 and 450.
  h->fire(handle(*h), "pointerdown", {{"x", 260}, {"y", 300}, {"pointer", "mouse"}});
  // The class is set on the whole document for the length of the drag and taken off again by
  // pointerup.
  EXPECT_EQ(h->callsNamed("docclass").back()["args"],
            (nlohmann::json{{"name", "col-resizing"}, {"on", true}}));
  h->fire(handle(*h), "pointermove", {{"x", 300}, {"y", 300}});
  EXPECT_EQ(world.ui->sidebarWidth.peek(), 300);
  h->fire(handle(*h), "pointermove", {{"x", -400}, {"y", 300}});
  EXPECT_EQ(world.ui->sidebarWidth.peek(), 200);
  h->fire(handle(*h), "pointermove", {{"x", 2000}, {"y", 300}});
  EXPECT_EQ(world.ui->sidebarWidth.peek(), 450);
  // Read before the pointer is released: the width is written while dragging, so a drag that never
  // ends cleanly still keeps it.
  EXPECT_EQ(nlohmann::json::parse(*world.local->getItem("ui-storage"))["state"]["sidebarWidth"],
            450);

  h->fire(handle(*h), "pointerup", {{"x", 2000}, {"y", 300}});
  EXPECT_EQ(h->callsNamed("docclass").back()["args"],
            (nlohmann::json{{"name", "col-resizing"}, {"on", false}}));
  // Moves after the release no longer resize.
  h->fire(handle(*h), "pointermove", {{"x", 0}, {"y", 300}});
  EXPECT_EQ(world.ui->sidebarWidth.peek(), 450);
  EXPECT_EQ(*h->findByAttr("class", "sidebar")->attr("style"), "width:450px;");
}

// 260 - 1000 lies below the lower limit and gives 200; 260 + 40.4 = 300.4 comes out as the whole
// number 300; 260 + 1000 is held at 450.
TEST(SidebarWidth, StaysWithinItsLimits) {
  EXPECT_EQ(draggedSidebarWidth(260, -1000), 200);
  EXPECT_EQ(draggedSidebarWidth(260, 40.4), 300);
  EXPECT_EQ(draggedSidebarWidth(260, 1000), 450);
}

TEST_F(SignedInFrame, LogOutSignsOutAndOpensLogin) {
  world.http->on("POST", "/auth/v1/logout", 204, "");
  auto h = start("/courses");
  h->click(h->getByRole("button", "Log Out"));
  // No settle() comes after the click, so the sign-out and the move to /login have to be complete
  // when click() returns.
  EXPECT_FALSE(world.session->user.peek().has_value());
  EXPECT_EQ(h->router().current().path, "/login");
  EXPECT_NE(h->findByText("Welcome back to Kestrova"), nullptr);
}

// Log Out always ends the session here, whether the service refuses the
// revocation or cannot be reached at all.
struct LogOutAnswer {
  const char* name;
  // A function instead of a status and a body, because a service that can't be reached is an
  // Error, which no HTTP status can express.
  std::function<Result<HttpResponse>(const HttpRequest&)> answer;
};

// The fixture is a Test already, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class LogOutFailures : public SignedInFrame, public ::testing::WithParamInterface<LogOutAnswer> {};

TEST_P(LogOutFailures, StillEndTheSessionHere) {
  world.http->on("POST", "/auth/v1/logout", GetParam().answer);
  auto h = start("/courses");
  ::testing::internal::CaptureStderr();
  h->click(h->getByRole("button", "Log Out"));
  h->settle();
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(world.session->user.peek().has_value());
  EXPECT_EQ(h->router().current().path, "/login");
  // The stored tokens must go as well, or the next start would restore the session the student has
  // just ended. The key carries the project reference of the backend settings.
  EXPECT_FALSE(world.sessionStorage->getItem("sb-" + world.backend->settings().projectReference() +
                                             "-auth-token"));
}

INSTANTIATE_TEST_SUITE_P(
    Frame, LogOutFailures,
    ::testing::Values(
        LogOutAnswer{"ServiceError",
                     [](const HttpRequest&) -> Result<HttpResponse> {
                       return HttpResponse{500, {}, R"({"msg":"Service unavailable"})"};
                     }},
        LogOutAnswer{"Unreachable",
                     [](const HttpRequest&) -> Result<HttpResponse> {
                       return Error{"Network request failed: Couldn't connect", 0, {}};
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// While requests get no answer the frame says so, and stops saying it once
// one is answered again.
TEST_F(SignedInFrame, OfflineIndicatorFollowsReachability) {
  auto h = start("/courses");
  const std::string text = "Offline — trying to reconnect";
  EXPECT_EQ(h->findByText(text), nullptr);
  // Reported directly to the connectivity object, so the test needs no failing request to take the
  // app offline.
  world.connectivity->report(false);
  h->settle();
  ASSERT_NE(h->findByText(text), nullptr);
  // The role sits on the parent of the node with the text. It marks a live region, so screen
  // readers announce the notice without moving the focus.
  EXPECT_EQ(*h->findByText(text)->parent->attr("role"), "status");
  world.connectivity->report(true);
  h->settle();
  EXPECT_EQ(h->findByText(text), nullptr);
}

// When the backend answers again, the open screen asks again for what it
// shows; a screen with nothing to load stays as it is.
TEST(ScreensAfterAnOutage, LoadAgainWhenTheBackendIsBack) {
  struct Case {
    const char* path;
    const char* read;  // a request the screen makes to fill itself
    // False for a screen that must not ask again; read is then the pattern that may not gain a
    // request.
    bool reloads;
  };
  const Case cases[] = {
      {"/dashboard", "/rest/v1/chapters", true},
      {"/courses", "/rest/v1/courses", true},
      {"/mycourses", "/rest/v1/purchases", true},
      {"/coursedetails", "/rest/v1/course_reviews", true},
      {"/mypayments", "/rest/v1/purchases", true},
      {"/coupons", "/rest/v1/offers", true},
      {"/certificates", "/rest/v1/rpc/get_student_analytics", true},
      {"/myanalytics", "/rest/v1/rpc/get_student_analytics", true},
      {"/notifications", "/rest/v1/notification_reads", true},
      {"/faq", "/rest/v1/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new world for each path, so neither requests nor store contents carry over from the screen
    // before.
    FrameWorld world;
    world.storeSession("u1", "ana@example.com");
    ::testing::internal::CaptureStderr();
    Harness h(std::make_unique<Root>(world.app()), "/dashboard");
    // The course in the route state is what /coursedetails shows; the other paths are given it
    // too, which keeps the loop uniform.
    h.router().navigate(c.path, {{"course", {{"id", "c1"}, {"title", "Optics"}}}});
    h.settle();
    // The first fill has already made requests, so only growth beyond this count proves a reload.
    auto before = world.http->requestsTo(c.read).size();
    // Guards against a path or pattern that matches nothing, where the comparison at the end would
    // say little.
    if (c.reloads) {
      EXPECT_GT(before, 0u);
    }
    // It is the change from unreachable to reachable that sets off the reload; a lone true would
    // report no outage.
    world.connectivity->report(false);
    world.connectivity->report(true);
    h.settle();
    ::testing::internal::GetCapturedStderr();
    // Compared with the flag, not just checked for growth, so /faq fails if it does send
    // something. Its short pattern takes in every table read, including those of the frame around
    // it.
    EXPECT_EQ(world.http->requestsTo(c.read).size() > before, c.reloads);
  }
}

TEST_F(SignedInFrame, HeaderBadgeShowsTheUnreadCount) {
  auto h = start();
  // A missing badge reads as empty text, so a count of 0 fits into the same table as the others.
  auto badge = [&]() -> std::string {
    auto* node = h->findByAttr("class", "badge");
    return node ? node->textContent() : "";
  };
  EXPECT_EQ(badge(), "");
  // 99 is the last count shown in full, and 100 and above become "99+". The 0 comes last to show
  // that a badge already drawn goes away again.
  for (auto [count, text] : {std::pair{1, "1"}, std::pair{99, "99"}, std::pair{100, "99+"},
                             std::pair{150, "99+"}, std::pair{0, ""}}) {
    world.notifications->unreadCount.set(count);
    h->settle();
    EXPECT_EQ(badge(), text) << count;
  }
}

TEST_F(SignedInFrame, StreakShowsOneWhenMissingOrZero) {
  auto h = start();
  auto streak = [&] { return h->findByAttr("class", "ph-streak")->textContent(); };
  EXPECT_EQ(streak(), "3");
  // Integer{} is empty, which is not the same as 0. Setting the field to empty must replace the 3
  // in the profile, unlike leaving the field out of the update, and both values are drawn as 1.
  for (auto value : {Integer{}, Integer{0}}) {
    UserProfileUpdate update;
    update.streak_count = value;
    world.session->updateProfile(update);
    h->settle();
    EXPECT_EQ(streak(), "1");
  }
}

TEST_F(SignedInFrame, RecentNotificationsLoadOnOpenAndCloseOnAPressOutside) {
  world.http->on("GET", "/rest/v1/notifications", 200, R"([
    {"id":"n3","title":"Live class today","message":"Join at five","course_id":"c9","type":"live_class"},
    {"id":"n2","title":"New offer","message":"Ten percent off"},
    {"id":"n1","title":"Welcome","message":"Hello there"}])");
  auto h = start();
  EXPECT_EQ(h->findByText("Recent Notifications"), nullptr);
  h->click(bell(*h));
  // The first message belongs to course c9 and is still listed, though nothing here says the
  // student is enrolled in it.
  EXPECT_NE(h->findByText("Live class today"), nullptr);  // no course filtering here
  EXPECT_NE(h->findByText("Hello there"), nullptr);

  auto requests = world.http->requestsTo("/rest/v1/notifications?");
  ASSERT_FALSE(requests.empty());
  // Takes the latest request, the one left by opening the panel.
  const auto& url = requests.back().url;
  EXPECT_NE(url.find("select=*"), std::string::npos) << url;
  // Decoded, the filter reads (user_id.eq.u1,user_id.is.null): the student's own messages together
  // with those addressed to no one in particular.
  EXPECT_NE(url.find("or=%28user_id.eq.u1%2Cuser_id.is.null%29"), std::string::npos) << url;
  EXPECT_NE(url.find("order=created_at.desc"), std::string::npos) << url;
  EXPECT_NE(url.find("limit=3"), std::string::npos) << url;

  // A press on the layer around the panel closes it; pointerdown alone is enough, with no click
  // needed.
  h->fire(*h->findByAttr("class", "ph-outside"), "pointerdown");
  EXPECT_EQ(h->findByText("Recent Notifications"), nullptr);

  // bell() looks for aria-expanded "false", so it finds the button only because the panel has
  // closed again.
  h->click(bell(*h));
  h->click(h->getByRole("button", "View All Notifications"));
  EXPECT_EQ(h->router().current().path, "/notifications");
  EXPECT_EQ(h->findByText("Recent Notifications"), nullptr);
}

// A failed read has to end in the same words as an empty list, so the open panel never stays
// blank.
TEST_F(SignedInFrame, EmptyOrFailedRecentListSaysSo) {
  world.http->on("GET", "/rest/v1/notifications", 500, R"({"message":"down"})");
  auto h = start();
  h->click(bell(*h));
  EXPECT_NE(h->findByText("No recent notifications"), nullptr);
}

// A screen that only raises toasts, to watch the banner's timing.
class ToastHost : public Component {
 public:
  Element render() override { return div().add(slot.element()); }
  // Public so that a test can take a reference to it before the host is handed to the harness.
  ToastSlot slot;
};

TEST(Toast, HidesAfterItsTimeAndANewMessageStartsItAgain) {
  Loop loop;
  auto host = std::make_unique<ToastHost>();
  // Stays valid after the move below: only the unique_ptr changes hands, while the host and its
  // slot remain where they are.
  auto& slot = host->slot;
  Harness h(std::move(host));
  slot.raise("First problem");
  h.settle();
  EXPECT_NE(h.findByText("First problem"), nullptr);

  // A toast stays for 4 s. The second message arrives at 3 s and starts the time again, so it is
  // still whole at 6 s, begins to leave at 7 s and is gone 300 ms later.
  h.advance(milliseconds(3000));
  slot.raise("Second problem", "info");
  h.settle();
  EXPECT_EQ(h.findByText("First problem"), nullptr);
  EXPECT_NE(h.findByAttr("class", "toast toast-info"), nullptr);

  h.advance(milliseconds(3000));  // 6 s after the first, 3 s after the second
  EXPECT_NE(h.findByText("Second problem"), nullptr);
  h.advance(milliseconds(1000));
  EXPECT_NE(h.findByAttr("class", "toast toast-info leaving"), nullptr);
  // The slide-out still counts as visible; the slot is free only once the 300 ms have passed.
  EXPECT_TRUE(slot.visible());
  h.advance(milliseconds(300));
  EXPECT_FALSE(slot.visible());
  EXPECT_EQ(h.findByText("Second problem"), nullptr);
}

TEST(Toast, CloseButtonSlidesItAwayAtOnce) {
  Loop loop;
  auto host = std::make_unique<ToastHost>();
  auto& slot = host->slot;
  Harness h(std::move(host));
  slot.raise("Saved", "success");
  h.settle();
  // Closing skips what is left of the waiting time but not the slide-out, so the same 300 ms
  // follow.
  h.click(h.getByRole("button", "Close"));
  EXPECT_NE(h.findByAttr("class", "toast toast-success leaving"), nullptr);
  h.advance(milliseconds(300));
  EXPECT_FALSE(slot.visible());
}

TEST(Avatar, FallsBackToTheInitialsPictureThenToLetters) {
  Loop loop;
  Harness h(std::make_unique<Avatar>(
      AvatarProps{.picture = "http://127.0.0.1:9/me.png", .name = "Ana Student"}));
  // Returns null when there is no picture, which is how the last step shows that letters have
  // taken over. It searches anew each time because the picture changes between the steps.
  auto picture = [&]() -> DomNode* {
    auto found = h.findAll([](const DomNode& n) { return n.tag == "img"; });
    return found.empty() ? nullptr : found.front();
  };
  EXPECT_NE(h.findByAttr("class", "avatar-pulse"), nullptr);
  EXPECT_EQ(*picture()->attr("src"), "http://127.0.0.1:9/me.png");

  // The first failure switches to the generated initials picture. The pulse stays, because that
  // one hasn't loaded yet either.
  h.fire(*picture(), "error");
  EXPECT_EQ(*picture()->attr("src"), initialsPictureAddress("Ana Student"));
  EXPECT_NE(picture()->attr("src")->find("7.x/initials/svg?seed=Ana+Student"), std::string::npos);
  EXPECT_NE(h.findByAttr("class", "avatar-pulse"), nullptr);

  h.fire(*picture(), "load");
  EXPECT_EQ(h.findByAttr("class", "avatar-pulse"), nullptr);

  // The second picture has no further one behind it, so its failure ends with the letters drawn as
  // text: "Ana Student" gives "AS".
  h.fire(*picture(), "error");
  EXPECT_EQ(picture(), nullptr);
  EXPECT_NE(h.findByText("AS"), nullptr);
}

// An empty name would leave the seed blank, so "User" is used in its place.
TEST(Avatar, WithoutAPictureOrNameSeedsWithUser) {
  EXPECT_NE(initialsPictureAddress("").find("seed=User"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
