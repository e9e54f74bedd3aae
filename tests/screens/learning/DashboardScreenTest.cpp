/*
 * Drives DashboardScreen through a simulated page: canned HTTP answers go in through
 * ProgressWorld, the Harness moves time and fires events, and assertions read the page text, the
 * router state and the recorded requests. The fixture registers default answers when it is
 * constructed, so a test replaces a route first and then calls open(), which builds a new screen
 * and lets its one-second overlay pass. The world lives as long as the test, so stores and routes
 * carry over from one open() to the next, and table tests register again whatever they vary.
 */
#include <gtest/gtest.h>

#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/learning/DashboardScreen.h"
#include "frontend/stores/NotificationStore.h"
#include "tests/screens/learning/ProgressWorld.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::DomNode;
using testing::Harness;
using testing::ProgressWorld;

// Takes only literals that parse, because the result is dereferenced straight away.
format::Instant at(const char* iso) {
  return *format::parseInstant(iso);
}

// Three published courses: two featured (one free), one priced.
constexpr const char* kCatalogue = R"([
  {"id":"c1","title":"Basic Algebra","price":0,"is_featured":true,"video_subject":"Mathematics","purchases_count":12,
   "chapters":[{"id":"h1"},{"id":"h2"}]},
  {"id":"c2","title":"Mechanics","price":1499,"is_featured":true,"video_subject":"Physics","instructor_name":"Dr. Rao",
   "chapters":[{"id":"h3"}]},
  {"id":"c3","title":"World History","price":0,"is_featured":false,"video_subject":"History","chapters":[]}])";

// Builds a purchases answer with one row per id, in the given order. Chapter ids derive from the
// course id, so "c7" gets the two chapters "c7-a" and "c7-b"; three ids therefore make six
// chapters.
std::string enrolled(std::initializer_list<const char*> ids) {
  nlohmann::json rows = nlohmann::json::array();
  for (const char* id : ids) {
    rows.push_back(
        {{"expiry_date", nullptr},
         {"created_at", "2026-01-01T00:00:00Z"},
         {"course",
          {{"id", id},
           {"title", std::string("Course ") + id},
           {"chapters", {{{"id", std::string(id) + "-a"}}, {{"id", std::string(id) + "-b"}}}}}}});
  }
  return rows.dump();
}

// Signs a student in and answers the opening requests with a plain default: the catalogue, no
// purchases, no progress and a streak of three. The screen is not built here, which leaves a test
// room to change answers before the first request.
class DashboardTest : public ::testing::Test {
 protected:
  DashboardTest() {
    world.signIn();
    auto& http = *world.http;
    http.on("GET", "/rest/v1/courses", 200, kCatalogue);
    http.on("GET", "/rest/v1/course_reviews", 200, "[]");
    http.on("GET", "/rest/v1/purchases", 200, "[]");
    http.on("GET", "/rest/v1/chapters", 200, "[]");
    http.on("GET", "/rest/v1/chapter_progress", 200, "[]");
    // The query is part of this route so that it answers the streak read alone; the write goes to
    // the same table as a PATCH.
    http.on("GET", "/rest/v1/users?select=streak_count", 200,
            R"({"streak_count":3,"streak_last_date":"2026-12-08"})");
    // Needed by tests that never mention the streak: the stored date is the 8th and the clock
    // stands on the 9th in UTC, so opening the dashboard writes the new count.
    http.on("PATCH", "/rest/v1/users", 204, "");
    world.analytics(200, "{}");
  }
  // Can be called repeatedly in one test. The new harness is fully built before the assignment
  // destroys the previous one, and both use the same world. The clock lambda reads the member when
  // it is called, not when the screen is built.
  void open() {
    h = std::make_unique<Harness>(
        std::make_unique<DashboardScreen>(world.app(), [this] { return now; }), "/dashboard");
    h->advance(1000ms);
  }
  // Finds a figure by its label, then reads the label's siblings: child 1 is the value and child 2
  // the line about the period, joined as in "3h 55m | +1h 30m this week". A missing label gives an
  // empty string, so the comparison fails instead of dereferencing null.
  std::string figure(const std::string& label) {
    auto* name = h->findByText(label);
    return name ? name->parent->children[1]->textContent() + " | " +
                      name->parent->children[2]->textContent()
                : "";
  }
  bool shows(std::string_view text) { return h->findByText(text) != nullptr; }

  // 01:30 on 10 December in India, still the 9th in UTC.
  format::Instant now = at("2026-12-09T20:00:00.000Z");
  ProgressWorld world;
  // Declared after the world so that it is destroyed first: the screen inside was built from
  // world.app().
  std::unique_ptr<Harness> h;
};

TEST_F(DashboardTest, OpeningRequestsStartTogetherBehindAOneSecondOverlay) {
  // While the wire is paused the screen can start its requests but none is recorded, which is why
  // the list is still empty after construction. After release() the whole opening batch must show
  // up without any answer having been processed in between.
  world.wire->pause();
  h = std::make_unique<Harness>(
      std::make_unique<DashboardScreen>(world.app(), [this] { return now; }), "/dashboard");
  EXPECT_TRUE(shows("Loading your content..."));
  EXPECT_TRUE(world.http->requests().empty());
  // Every opening request is already waiting for its answer.
  world.wire->release();
  // The query string is cut off, so a changed filter or column list does not matter here. A URL
  // without a query stays whole, since find() then returns npos.
  std::vector<std::string> started;
  for (const auto& r : world.http->requests())
    started.push_back(r.method + " " + r.url.substr(0, r.url.find('?')));
  // Membership is checked rather than order, so the opening requests may start in any sequence and
  // others may join them.
  for (const char* expected :
       {"GET http://127.0.0.1:9/rest/v1/purchases", "GET http://127.0.0.1:9/rest/v1/courses",
        "GET http://127.0.0.1:9/rest/v1/chapters",
        "POST http://127.0.0.1:9/rest/v1/rpc/get_student_analytics",
        "GET http://127.0.0.1:9/rest/v1/users"}) {
    EXPECT_NE(std::find(started.begin(), started.end(), expected), started.end()) << expected;
  }
  h->settle();
  EXPECT_TRUE(shows("Loading your content..."));  // the answers are in, the second is not over
  // The two steps bracket the limit: at 900 ms the overlay must still cover the page, and at
  // exactly 1000 ms it must be gone.
  h->advance(900ms);
  EXPECT_TRUE(shows("Loading your content..."));
  h->advance(100ms);
  EXPECT_FALSE(shows("Loading your content..."));
}

TEST_F(DashboardTest, ACourseLoadFailureStaysOnTheOverlayWithRetry) {
  // These replace the fixture's answers and must come before open(), which sends the first
  // requests.
  world.http->on("GET", "/rest/v1/courses", 500, R"({"message":"catalogue down"})");
  world.http->on("GET", "/rest/v1/purchases", 500, R"({"message":"catalogue down"})");
  open();
  EXPECT_TRUE(shows("Connection Error"));
  EXPECT_FALSE(shows("Course Categories"));
  // Both routes recover before the click because Retry loads again. The retry shows the loading
  // overlay for its own second, hence the further 1000 ms before the dashboard is expected.
  world.http->on("GET", "/rest/v1/courses", 200, kCatalogue);
  world.http->on("GET", "/rest/v1/purchases", 200, "[]");
  h->click(h->getByRole("button", "Retry"));
  EXPECT_TRUE(shows("Loading your content..."));
  h->advance(1000ms);
  EXPECT_TRUE(shows("Course Categories"));
}

TEST_F(DashboardTest, LearningHoursSayWhatWasWatchedAndHowMuchOfItThisWeek) {
  struct Case {
    const char* figures;
    const char* shown;
  };
  // The figures are seconds: 14100 is 3 × 3600 + 55 × 60, shown as "3h 55m", and 5400 is "1h 30m".
  // A zero minutes part is dropped after hours ("1h"), less than a minute is given in seconds
  // ("45s"), and nothing at all reads "0m".
  for (const Case& c : {
           Case{R"({"total_watch_time":14100,"watch_time_this_week":5400})",
                "3h 55m | +1h 30m this week"},
           Case{R"({"total_watch_time":14100,"watch_time_this_week":0})", "3h 55m | +0m this week"},
           Case{R"({"total_watch_time":600,"watch_time_this_week":45})", "10m | +45s this week"},
           // An answer from before the weekly figure existed.
           Case{R"({"total_watch_time":3600})", "1h | +0m this week"},
       }) {
    SCOPED_TRACE(c.figures);
    world.analytics(200, c.figures);
    open();
    EXPECT_EQ(figure("Learning Hours"), c.shown);
  }
}

TEST_F(DashboardTest, AStudentWithoutCoursesSeesNoContinueLearning) {
  open();
  EXPECT_FALSE(shows("Continue Learning"));
  EXPECT_FALSE(shows("Overall Learning Progress"));
  EXPECT_EQ(figure("Enrolled Courses"), "0 | +0 this month");
  EXPECT_EQ(figure("Learning Hours"), "0m | +0m this week");
  EXPECT_EQ(figure("Completed"), "0 | +1 this month");
  // Any of the three greetings will do, so the result does not hang on which part of the day the
  // screen works out.
  EXPECT_TRUE(shows("Good Morning, Ana 👋") || shows("Good Afternoon, Ana 👋") ||
              shows("Good Evening, Ana 👋"));
  // Without enrolled courses there are no chapters to divide by, and the percentage must still
  // come out as 0.
  EXPECT_EQ(h->getByText("Overall Progress").parent->children[1]->textContent(), "0%");
  // The two fixed entries stand in for notifications.
  EXPECT_TRUE(shows("Welcome to Kestrova!"));
  EXPECT_TRUE(shows("New courses available"));
}

TEST_F(DashboardTest, EnrolledCoursesShowTheirProgressAndTheMonthLine) {
  // The month figure does not follow the purchase dates: the rows are dated January and the clock
  // stands in December, yet one course gives +1 and three give +2.
  struct Case {
    std::initializer_list<const char*> ids;
    const char* line;
  } cases[] = {{{"c9"}, "1 | +1 this month"}, {{"c7", "c8", "c9"}, "3 | +2 this month"}};
  for (const auto& c : cases) {
    world.http->on("GET", "/rest/v1/purchases", 200, enrolled(c.ids));
    // The id "x-a" belongs to none of the enrolled chapters. The one completed row still counts as
    // 1 of 2 for a course, so progress comes from the rows answered, not from matching their ids.
    world.http->on("GET", "/rest/v1/chapter_progress", 200,
                   R"([{"chapter_id":"x-a","is_completed":true}])");
    open();
    EXPECT_EQ(figure("Enrolled Courses"), c.line);
    EXPECT_TRUE(shows("Continue Learning"));
    EXPECT_TRUE(shows("1 / 2 lessons completed"));
    EXPECT_TRUE(shows("50% complete"));
  }
  // Checks the screen left by the last case. Three courses with one completed chapter of two each
  // add up to 3 out of 6.
  EXPECT_TRUE(shows("You have completed 3 out of 6 chapters across all your 3 enrolled courses."));
  h->click(h->getByRole("button", "Resume Learning"));
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  // Resume goes to the first purchase row, "c7", not to the last one.
  EXPECT_EQ(h->router().current().state["course"]["id"], "c7");
}

// Featured courses and search results are the catalogue's own course card,
// and a card hands the whole record to the course page.
TEST_F(DashboardTest, CourseCardsShowTheEnrolmentAndOpenTheWholeRecord) {
  // Two ratings for c1, 4 and 5, average to 4.5; the card and the record handed on later both
  // carry that result.
  world.http->on("GET", "/rest/v1/course_reviews", 200,
                 R"([{"course_id":"c1","rating":4},{"course_id":"c1","rating":5}])");
  struct Case {
    const char* name;
    const char* expiry;  // of the enrolment in c1; none: not enrolled
    const char* badge;
    const char* button;
  } cases[] = {
      {"not enrolled", nullptr, nullptr, "Enroll Now"},
      {"enrolled", "2027-01-01T00:00:00Z", "ENROLLED", "Continue Learning"},
      {"expired", "2026-12-01T00:00:00Z", "EXPIRED", "Renew Access"},
  };
  // The clock stands at 9 December 2026, between the two expiry dates, so one enrolment is running
  // and the other is over. A null expiry adds no row at all, which is how the student counts as
  // not enrolled.
  for (const auto& c : cases) {
    nlohmann::json rows = nlohmann::json::array();
    if (c.expiry) {
      rows.push_back({{"expiry_date", c.expiry},
                      {"created_at", "2026-01-01T00:00:00Z"},
                      {"course", {{"id", "c1"}, {"title", "Basic Algebra"}}}});
    }
    world.http->on("GET", "/rest/v1/purchases", 200, rows.dump());
    open();
    auto cards = h->findAll([](const DomNode& n) {
      return n.tag == "article" && n.attr("class") && *n.attr("class") == "course-card";
    });
    ASSERT_EQ(cards.size(), 2u) << c.name;  // the two featured courses
    const std::string first = cards[0]->textContent();
    EXPECT_NE(first.find("4.5(2 reviews)"), std::string::npos) << c.name << ": " << first;
    EXPECT_NE(first.find(c.button), std::string::npos) << c.name;
    // The test for null comes first so that find() is never given a null pointer. Where no badge
    // is expected both sides are false.
    EXPECT_EQ(c.badge && first.find(c.badge) != std::string::npos, c.badge != nullptr) << c.name;
  }
  // Continues on the screen of the last case, the expired enrolment; the first article is the card
  // of c1.
  h->click(*h->findAll([](const DomNode& n) { return n.tag == "article"; }).front());
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  // The purchase row held only an id and a title. The subject must therefore come from the
  // catalogue and the rating and review count from the reviews.
  const auto& sent = h->router().current().state["course"];
  EXPECT_EQ(sent["id"], "c1");
  EXPECT_EQ(sent["rating"], 4.5);
  EXPECT_EQ(sent["reviewsCount"], 2);
  EXPECT_EQ(sent["video_subject"], "Mathematics");
}

// Subject tiles preselect their subject; the price tiles their price category.
TEST_F(DashboardTest, CategoryTilesOpenTheFilteredCourseList) {
  const struct {
    const char* tile;
    const char* key;
  } cases[] = {{"Physics", "subjectFilter"}, {"Free", "priceFilter"}, {"Premium", "priceFilter"}};
  for (const auto& c : cases) {
    // Opened again for each tile, because the click at the end of the previous round left the
    // dashboard.
    open();
    // Matching the start of the text lets a tile carry more after its name, while the exact class
    // keeps other buttons with the same word out.
    auto tiles = h->findAll([&](const DomNode& n) {
      return n.tag == "button" && n.attr("class") && *n.attr("class") == "dash-category" &&
             n.textContent().starts_with(c.tile);
    });
    ASSERT_EQ(tiles.size(), 1u) << c.tile;
    h->click(*tiles[0]);
    EXPECT_EQ(h->router().current().path, "/courses") << c.tile;
    // The whole state is compared, so a tile that passed a second filter along would fail.
    EXPECT_EQ(h->router().current().state, (nlohmann::json{{c.key, c.tile}})) << c.tile;
  }
}

TEST_F(DashboardTest, TheStreakCountsUtcDaysAndIsWrittenOnlyWhenItMoves) {
  // The stored day is the 8th and it is 20:00 on the 9th in UTC, so the days are consecutive and 3
  // becomes 4. Counted in Indian time it would already be the 10th, and a day would seem to be
  // missed.
  open();
  auto* streak = h->findByAttr("title", "Day streak");
  ASSERT_NE(streak, nullptr);
  EXPECT_EQ(streak->textContent(), "4");
  EXPECT_EQ(world.session->user.peek()->streak_count, 4);
  // The row filter separates the write from the streak read, which goes to the same table with a
  // select.
  auto writes = world.http->requestsTo("/rest/v1/users?id=eq.u1");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].method, "PATCH");
  EXPECT_EQ(nlohmann::json::parse(writes[0].body),
            (nlohmann::json{{"streak_count", 4}, {"streak_last_date", "2026-12-09"}}));

  // Forgets the first write so that the second opening is judged alone. The stored date is now the
  // current UTC day, so the count stays at 4 and no PATCH may follow.
  world.http->clearRequests();
  world.http->on("GET", "/rest/v1/users?select=streak_count", 200,
                 R"({"streak_count":4,"streak_last_date":"2026-12-09"})");
  open();
  EXPECT_EQ(h->findByAttr("title", "Day streak")->textContent(), "4");
  EXPECT_TRUE(world.http->requestsTo("/rest/v1/users?id=eq.u1").empty());
}

TEST_F(DashboardTest, OnePickHasNoArrowsSeveralTurnEveryFourSecondsAndWrap) {
  open();
  EXPECT_TRUE(shows("✨ Featured Picks"));
  // Returns the text of the pick on display. If there is none, or more than one, it returns a
  // marker text in which the searches below find nothing, so they fail.
  auto current = [&] {
    auto slides = h->findAll([](const DomNode& n) {
      return n.attrs.count("class") && n.attrs.at("class") == "dash-pick";
    });
    return slides.size() == 1 ? slides.front()->textContent() : std::string("(no single pick)");
  };
  EXPECT_NE(current().find("Basic Algebra"), std::string::npos);
  EXPECT_NE(current().find("Free"), std::string::npos);
  EXPECT_NE(current().find("Enroll"), std::string::npos);
  // Only c1 and c2 are featured, so one turn reaches the last pick and the next step has to wrap.
  h->advance(4000ms);
  EXPECT_NE(current().find("Mechanics"), std::string::npos);
  EXPECT_NE(current().find("₹1,499.00"), std::string::npos);
  EXPECT_NE(current().find("Buy Now"), std::string::npos);
  EXPECT_NE(current().find("Dr. Rao"), std::string::npos);
  h->click(h->getByRole("button", "Next pick"));  // wraps to the first
  EXPECT_NE(current().find("Basic Algebra"), std::string::npos);
  h->click(h->getByRole("button", "Previous pick"));  // and back to the last
  EXPECT_NE(current().find("Mechanics"), std::string::npos);
  h->click(h->getByRole("button", "Pick 1"));
  EXPECT_NE(current().find("Basic Algebra"), std::string::npos);

  // Joining one leaves a single pick: no arrows, no dots, no turning; a
  // joined course stays among "Featured Courses".
  h->click(h->getByRole("button", "Pick 2"));
  // The store is reloaded under the open screen instead of calling open() again, because the point
  // is how a mounted carousel reacts when a pick disappears. It stands on the second pick
  // beforehand, so the return to the start can be seen.
  world.http->on("GET", "/rest/v1/purchases", 200,
                 R"([{"course":{"id":"c2","title":"Mechanics"}}])");
  blockOn(world.courses->loadMyCourses(std::string("u1")));
  h->settle();
  EXPECT_NE(current().find("Basic Algebra"),
            std::string::npos);  // the position went back to the start
  EXPECT_TRUE(h->findAllByRole("button", "Next pick").empty());
  EXPECT_TRUE(h->findAllByRole("button", "Pick 1").empty());
  // Two full turning intervals, long enough to show that a single pick stays put.
  h->advance(8000ms);
  EXPECT_NE(current().find("Basic Algebra"), std::string::npos);
  EXPECT_TRUE(shows("Featured Courses"));
}

TEST_F(DashboardTest, CtrlKOpensTheSearchArrowsPickAResultEnterOpensItEscapeCloses) {
  open();
  EXPECT_TRUE(shows("Ctrl K"));
  // The shortcut island reports the key combination as an event of its own, so the test fires that
  // event instead of pressing keys.
  h->fire(*h->findIsland("search-shortcut"), "shortcut");
  auto& field = h->getByRole("textbox", "Search courses...");
  EXPECT_NE(h->findIsland("focus-field"), nullptr);
  h->key(field, "Escape");
  EXPECT_TRUE(h->findAllByRole("dialog", "Search courses").empty());

  h->fire(*h->findIsland("search-shortcut"), "shortcut");
  // Capitals must still find "Basic Algebra". The field is looked up anew for later steps, since a
  // render may replace the node that an earlier reference points to.
  h->input(h->getByRole("textbox", "Search courses..."), "ALGE");
  EXPECT_TRUE(shows("Search Results (1)"));
  h->input(h->getByRole("textbox", "Search courses..."), "");
  EXPECT_EQ(h->findAllByRole("dialog", "Search courses").size(), 1u);  // the overlay stays
  // The letter occurs in all three catalogue titles, which gives the arrow keys a list to move
  // through.
  h->input(h->getByRole("textbox", "Search courses..."), "s");
  EXPECT_TRUE(shows("Search Results (3)"));
  auto& results = h->getByRole("textbox", "Search courses...");
  // Nothing is selected at first: Down goes to the first result, Down to the second, Up back to
  // the first. Had the first been selected from the start, the same keys would end on "Mechanics".
  h->key(results, "ArrowDown");
  h->key(h->getByRole("textbox", "Search courses..."), "ArrowDown");
  h->key(h->getByRole("textbox", "Search courses..."), "ArrowUp");
  auto active = h->findAll([](const DomNode& n) {
    return n.attrs.count("class") && n.attrs.at("class") == "dash-result active";
  });
  ASSERT_EQ(active.size(), 1u);
  EXPECT_NE(active[0]->textContent().find("Basic Algebra"), std::string::npos);
  h->key(h->getByRole("textbox", "Search courses..."), "Enter");
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  EXPECT_EQ(h->router().current().state["course"]["id"], "c1");
}

TEST_F(DashboardTest, NoMatchSaysSoAndCancelReturnsToTheDashboard) {
  open();
  h->click(h->getByText("Search courses, resources, students..."));
  h->input(h->getByRole("textbox", "Search courses..."), "zoology");
  EXPECT_TRUE(shows("No courses found for \"zoology\""));
  // Cancel works in two stages. With a query typed, it brings back the dashboard and keeps the
  // dialog open; the second click closes the dialog.
  h->click(h->getByRole("button", "Cancel"));
  EXPECT_TRUE(shows("Course Categories"));
  EXPECT_EQ(h->findAllByRole("dialog", "Search courses").size(), 1u);
  h->click(h->getByRole("button", "Cancel"));
  EXPECT_TRUE(h->findAllByRole("dialog", "Search courses").empty());
}

TEST_F(DashboardTest, BellBadgeLiveClassesAndNotificationsOfThePanel) {
  // Both rows say LIVE, but the clock reads 20:00 UTC. The first session runs from 19:30 to 21:00
  // and is shown; the second ended at 11:00 and must be left out, so the status alone does not
  // decide.
  world.http->on("GET", "/rest/v1/chapters", 200, R"([
    {"id":"l1","title":"Kinematics Q&A","live_status":"LIVE","live_starts_at":"2026-12-09T19:30:00Z","live_ends_at":"2026-12-09T21:00:00Z",
     "courses":{"id":"c2","title":"Mechanics","thumbnail_url":null}},
    {"id":"l2","title":"Old session","live_status":"LIVE","live_starts_at":"2026-12-09T10:00:00Z","live_ends_at":"2026-12-09T11:00:00Z",
     "courses":{"id":"c2","title":"Mechanics"}}])");
  // Covers how an entry gets its text: the title, else the message, else "New notification" when
  // both are empty. The row addressed to another user must be dropped on this side, since the
  // answer contains it.
  world.http->on("GET", "/rest/v1/notifications", 200, R"([
    {"id":"n1","title":"Exam tips","created_at":"2026-12-09T19:55:00.000Z"},
    {"id":"n2","title":null,"message":"Only a message","created_at":"2026-12-09T17:00:00.000Z"},
    {"id":"n3","user_id":"someone-else","title":"Not mine"},
    {"id":"n4","title":"","message":"","created_at":"2026-12-07T17:00:00.000Z"}])");
  std::string many = "[";
  for (int i = 0; i < 150; ++i)
    many += (i ? "," : "") + std::string(R"({"id":"u)") + std::to_string(i) + R"("})";
  // The unread count has a route of its own, so its 150 ids are independent of the four entries
  // listed. The store keeps 150 while the bell stops at "99+".
  world.http->on("GET", "/rest/v1/notifications?select=id", 200, many + "]");
  open();
  EXPECT_TRUE(shows("LIVE NOW"));
  EXPECT_TRUE(shows("Kinematics Q&A"));
  EXPECT_FALSE(shows("Old session"));
  EXPECT_TRUE(shows("Course: Mechanics"));
  // 19:30 UTC plus 5:30 for India is 1:00 on the following day.
  EXPECT_TRUE(shows("10 Dec, 1:00 am"));
  EXPECT_TRUE(shows("Exam tips"));
  EXPECT_TRUE(shows("5m ago"));
  EXPECT_TRUE(shows("Only a message"));
  EXPECT_TRUE(shows("New notification"));
  EXPECT_FALSE(shows("Not mine"));
  // The fixed welcome entry gives way as soon as there are real notifications.
  EXPECT_FALSE(shows("Welcome to Kestrova!"));
  EXPECT_EQ(world.notifications->unreadCount.peek(), 150);
  auto& bell = h->getByRole("button", "Notifications, 99+ unread");
  EXPECT_EQ(bell.textContent(), "99+");
  h->click(h->getByRole("button", "Join Live Class"));
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  EXPECT_EQ(h->router().current().state["course"]["id"], "c2");
}

TEST_F(DashboardTest, TheNotificationListIsReadAgainAfterAnOutage) {
  world.http->on("GET", "/rest/v1/notifications", 200, "[]");
  open();
  EXPECT_FALSE(shows("Published while offline"));
  world.http->on(
      "GET", "/rest/v1/notifications", 200,
      R"([{"id":"n9","title":"Published while offline","created_at":"2026-12-09T19:58:00.000Z"}])");
  // Off and then on again makes a complete outage. The new answer was registered beforehand, so it
  // can only appear if the list is read a second time.
  world.connectivity->report(false);
  world.connectivity->report(true);
  h->advance(1000ms);
  EXPECT_TRUE(shows("Published while offline"));
}

TEST_F(DashboardTest, TheRightPanelSwitchIsRemembered) {
  open();
  EXPECT_TRUE(shows("Notifications"));
  h->click(h->getByRole("button", "Hide side panel"));
  // The choice sits in the ui store, which outlives the screen, and closing removes the panel from
  // the page instead of merely hiding it.
  EXPECT_FALSE(world.ui->isRightPanelOpen.peek());
  EXPECT_TRUE(h->findAll([](const DomNode& n) { return n.tag == "aside"; }).empty());
}

}  // namespace
}  // namespace kestrova
