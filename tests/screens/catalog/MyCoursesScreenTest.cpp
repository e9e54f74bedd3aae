/*
 * Checks the course tabs of My Courses: how progress sorts courses into Ongoing and Completed, how
 * the remaining access is worked out, and what search and the card buttons do. Purchases and
 * completed chapters are served first, then open() mounts the screen and lets it load both. Later
 * changes go straight into the world's course store, and the open page has to follow them after
 * settle().
 */
#include <gtest/gtest.h>

#include <set>

#include "frontend/screens/catalog/MyCoursesScreen.h"
#include "tests/screens/catalog/CatalogWorld.h"

namespace kestrova {
namespace {

using nlohmann::json;
using std::chrono::hours;
using testing::CatalogWorld;
using testing::courseRow;
using testing::fromNow;
using testing::Harness;
using testing::purchaseRow;
using testing::RouteHost;
using testing::textsOf;

// Ids run from h1 to h<count>, which is what completed() refers to. Each chapter lasts 600
// seconds, so four make 40 minutes; a count of 0 gives an empty list.
json chapters(int count) {
  json list = json::array();
  for (int i = 1; i <= count; ++i) {
    list.push_back({{"id", "h" + std::to_string(i)}, {"duration", 600}});
  }
  return list;
}

class MyCoursesTest : public ::testing::Test {
 protected:
  std::unique_ptr<Harness> open() {
    auto h = std::make_unique<Harness>(
        std::make_unique<RouteHost<MyCoursesScreen>>(world.app(), "/mycourses"), "/");
    h->router().navigate("/mycourses");
    h->settle();
    return h;
  }
  // Completed chapters of one course, as chapter_progress answers.
  void completed(const std::string& courseId, std::vector<std::string> chapterIds) {
    json rows = json::array();
    for (const auto& id : chapterIds) {
      rows.push_back({{"course_id", courseId}, {"chapter_id", id}, {"is_completed", true}});
    }
    // Keyed on the course part of the query, so each course gets its own answer. Has to be called
    // before open(), which loads the progress.
    world.http->on("GET", "course_id=eq." + courseId, 200, rows.dump());
  }
  static void tab(Harness& h, const char* name) { h.click(h.getByRole("button", name)); }
  static std::vector<std::string> titles(Harness& h) { return textsOf(h, "mc-title"); }

  CatalogWorld world;
};

// Progress alone chooses the tab. Three of four chapters is 75% and stays ongoing, and a course
// without chapters counts as 0%, not as finished. The expired course is still listed under
// Completed, because its one chapter is done.
TEST_F(MyCoursesTest, CompletionSortsCoursesIntoTheTwoTabs) {
  world.servePurchases(json::array({
      purchaseRow(courseRow("three", 0, {{"chapters", chapters(4)}, {"title", "Three of four"}})),
      purchaseRow(courseRow("all", 0, {{"chapters", chapters(2)}, {"title", "All done"}})),
      purchaseRow(courseRow("none", 0, {{"title", "No chapters"}})),
      purchaseRow(courseRow("gone", 0, {{"chapters", chapters(1)}, {"title", "Done but expired"}}),
                  fromNow(-hours(72))),
  }));
  completed("three", {"h1", "h2", "h3"});
  completed("all", {"h1", "h2"});
  completed("gone", {"h1"});
  auto h = open();
  EXPECT_EQ(titles(*h), (std::vector<std::string>{"Three of four", "No chapters"}));
  EXPECT_EQ(textsOf(*h, "mc-progress-text"),
            (std::vector<std::string>{"75% Complete", "0% Complete"}));
  EXPECT_EQ(textsOf(*h, "mc-meta")[0], "40m • 4 LessonsEnrolled");

  tab(*h, "Completed");
  EXPECT_EQ(titles(*h), (std::vector<std::string>{"All done", "Done but expired"}));
  EXPECT_EQ(textsOf(*h, "mc-badge"), (std::vector<std::string>{"General", "EXPIRED"}));
  // A finished course can still be resumed; only the expired one asks for renewal.
  EXPECT_EQ(textsOf(*h, "mc-button"),
            (std::vector<std::string>{"Resume Learning", "Renew Access"}));
  EXPECT_EQ(textsOf(*h, "lc-lock"), std::vector<std::string>{"EXPIRED"});

  // The fourth chapter done: the course moves over.
  world.courses->progress.update([](auto& map) { map["three"].push_back("h4"); });
  // The Completed tab is still open, so the course has to appear there without a reload. It comes
  // first because its purchase was served first.
  h->settle();
  EXPECT_EQ(titles(*h).front(), "Three of four");
  EXPECT_EQ(textsOf(*h, "mc-progress-text").front(), "100% Complete");
}

// A set end date wins; otherwise the course's days count from the enrolment. Parts of a day round
// up: 36 hours show as 2 days, and two hours past the end as 0 days left. Enrolled ten days ago, a
// 30-day course has 20 days left, while a 5-day one is five days over and has expired.
TEST_F(MyCoursesTest, AccessEndsAtTheExpiryOrAfterTheCoursesDays) {
  // Passed as the third argument, the time of enrolment; the second is the end of access, null
  // when there is none.
  const auto tenDaysAgo = fromNow(-hours(240));
  world.servePurchases(json::array({
      purchaseRow(courseRow("month", 0, {{"expiry_days", 30}}), nullptr, tenDaysAgo),
      purchaseRow(courseRow("forever", 0), nullptr, tenDaysAgo),
      purchaseRow(courseRow("dated", 0, {{"expiry_days", 30}}), fromNow(hours(36)), tenDaysAgo),
      purchaseRow(courseRow("lapsed", 0), fromNow(-hours(2)), tenDaysAgo),
      purchaseRow(courseRow("short", 0, {{"expiry_days", 5}}), nullptr, tenDaysAgo),
  }));
  auto h = open();
  EXPECT_EQ(textsOf(*h, "mc-pill"),
            (std::vector<std::string>{"20 days left", "Lifetime Access", "2 days left",
                                      "0 days left", "Expired"}));
}

TEST_F(MyCoursesTest, SearchIgnoresCaseAndEachTabHasItsEmptyText) {
  world.servePurchases(
      json::array({purchaseRow(courseRow("a", 0, {{"title", "Organic Chemistry"}}))}));
  auto h = open();
  auto& field = h->getByRole("textbox", "Search my courses...");
  h->input(field, "ORGANIC");
  EXPECT_EQ(titles(*h), std::vector<std::string>{"Organic Chemistry"});
  // The course matches the search but is not finished, so this tab is empty and shows its own
  // text.
  tab(*h, "Completed");
  EXPECT_NE(h->findByText("No completed courses yet."), nullptr);
  tab(*h, "Ongoing");
  h->input(field, "physics");
  EXPECT_NE(h->findByText("No ongoing courses found."), nullptr);
}

TEST_F(MyCoursesTest, ACardResumesTheCourseOrAsksForRenewal) {
  world.servePurchases(json::array({
      purchaseRow(courseRow("live", 0, {{"title", "Live one"}})),
      purchaseRow(courseRow("old", 0, {{"title", "Old one"}}), fromNow(-hours(50))),
  }));
  auto h = open();
  // Every question is answered no, so asking for renewal must not leave the page.
  h->defaultConfirm = false;
  h->click(h->getByRole("button", "Renew Access"));
  EXPECT_EQ(h->confirms.size(), 1u);
  EXPECT_EQ(h->router().current().path, "/mycourses");

  h->click(h->getByRole("button", "Resume Learning"));
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  const auto& course = h->router().current().state["course"];
  EXPECT_EQ(course["id"], "live");
  EXPECT_EQ(course["title"], "Live one");
  // The details page gets the served row as well, under "raw", next to the fields prepared for
  // display.
  EXPECT_EQ(course["raw"]["id"], "live");
  // Asks only that the key exists; this purchase was given no end date, and a null value would
  // pass too.
  EXPECT_TRUE(course["raw"]["enrollment"].contains("expiry_date"));
}

TEST_F(MyCoursesTest, LoadsProgressForEveryCourseOfTheStudent) {
  world.servePurchases(
      json::array({purchaseRow(courseRow("a", 0)), purchaseRow(courseRow("b", 0))}));
  auto h = open();
  auto requests = world.http->requestsTo("/rest/v1/chapter_progress");
  // A set, so neither the order of the requests nor a repeated one matters. If nothing had been
  // requested it would stay empty and the last check would fail.
  std::set<std::string> asked;
  for (const auto& r : requests) {
    for (const char* id : {"a", "b"}) {
      if (r.url.find(std::string("course_id=eq.") + id) != std::string::npos) asked.insert(id);
    }
    // Every progress request has to be limited to the signed-in student.
    EXPECT_NE(r.url.find("user_id=eq.u1"), std::string::npos);
  }
  EXPECT_EQ(asked, (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace kestrova
