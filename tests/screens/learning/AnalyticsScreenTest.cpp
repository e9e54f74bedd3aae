/*
 * Exercises the rules behind the analytics figures directly, then the analytics screen that shows
 * them. The first tests feed analyticsHints and weekBuckets with values built by small helpers, so
 * thresholds and day boundaries are checked with no screen or network. The fixture tests script
 * the backend in a ProgressWorld, call open() to mount the screen with a fixed clock, and read the
 * tiles, alerts and recorded requests. Backend answers have to be registered before open(),
 * because the screen has finished its reads by the time open() returns.
 */
#include <gtest/gtest.h>

#include "frontend/format/LocalDate.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/learning/AnalyticsRules.h"
#include "frontend/screens/learning/AnalyticsScreen.h"
#include "tests/screens/learning/ProgressWorld.h"

namespace kestrova {
namespace {

using testing::DomNode;
using testing::Harness;
using testing::ProgressWorld;

// The parse result is dereferenced without a check, so iso has to be a valid instant; it is meant
// for literals.
format::Instant at(const char* iso) {
  return *format::parseInstant(iso);
}

// Sets the chapter counts but no percentage, so a hint about a nearly finished course has to come
// from done and total. The id is derived from the title, so two entries with the same title would
// share an id.
CourseProgressFigures entry(const char* title, int done, int total, bool certificate = false) {
  CourseProgressFigures e;
  e.course_id = std::string("id-") + title;
  e.course_title = title;
  e.completed_chapters = done;
  e.total_chapters = total;
  e.has_certificate = certificate;
  return e;
}

// An empty week, the default, yields no activity hint, which lets the cases below list only the
// hints from watch time and courses. Analytics fields not set here keep their defaults.
std::vector<std::string> hintsFor(std::vector<CourseProgressFigures> courses, std::int64_t watched,
                                  std::vector<DayBucket> week = {}) {
  Analytics a;
  a.course_progress = std::move(courses);
  a.total_watch_time = watched;
  return analyticsHints(week, a);
}

TEST(AnalyticsHints, WatchTimeAndCoursesNearlyDone) {
  const std::string consistency =
      "Consistency is key. Try to complete one chapter today to keep your streak alive!";
  // The expected list is complete, so an extra hint fails a case too. Watch time is in seconds:
  // 18000 is exactly 5h and keeps the plain wording, 18060 is 5h 1m and gets the praise, and 0
  // gives no hint. For courses, 9 of 10 is close to the end, while 8 of 10, 10 of 10 and 0 of 0
  // fall back to the consistency hint.
  struct Case {
    std::vector<CourseProgressFigures> courses;
    std::int64_t watched;
    std::vector<std::string> hints;
  } cases[] = {
      {{}, 18000, {"You've spent 5h learning. Keep it up!"}},
      {{}, 18060, {"Great dedication! You've logged over 5h 1m of learning."}},
      {{}, 0, {}},
      {{}, 59, {"You've spent 59s learning. Keep it up!"}},
      {{entry("Algebra", 9, 10)},
       0,
       {"You're so close to finishing \"Algebra\"! Just a few more chapters."}},
      {{entry("Algebra", 8, 10)}, 0, {consistency}},
      {{entry("Algebra", 10, 10)}, 0, {consistency}},
      {{entry("Empty", 0, 0)}, 0, {consistency}},
      // The first course that qualifies, in the function's order.
      {{entry("Done", 10, 10), entry("Physics", 19, 20), entry("Algebra", 9, 10)},
       0,
       {"You're so close to finishing \"Physics\"! Just a few more chapters."}},
  };
  for (const auto& c : cases) EXPECT_EQ(hintsFor(c.courses, c.watched), c.hints) << c.watched;
}

// Days are local calendar days, so the zone is pinned to get the same bars on every machine, and
// tzset makes the C library take up the new TZ. India is UTC+5:30: 20:00 UTC on Sunday 6 December
// is 01:30 on Monday and counts as Mon.
TEST(AnalyticsWeek, SevenLocalDaysOldestFirstTiesNameTheOlderDay) {
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  // Thursday 10 December 2026, 10:00 in India.
  auto now = at("2026-12-10T04:30:00.000Z");
  // The window is today and the six days before it, 4 to 10 December. The 3 December entry is 6
  // days and 23.5 hours old, so a test on elapsed time would let it in; counting by calendar day
  // leaves it out.
  auto week = weekBuckets(
      now, {
               at("2026-12-03T05:00:00.000Z"),  // seven days back, later clock time: no bucket
               at("2026-12-04T00:00:00.000Z"),  // Fri 4 Dec, 05:30 local: first bar
               at("2026-12-06T20:00:00.000Z"),  // Mon 7 Dec 01:30 local
               at("2026-12-07T10:00:00.000Z"),  // Mon
               at("2026-12-09T10:00:00.000Z"),  // Wed
               at("2026-12-09T11:00:00.000Z"),  // Wed
           });
  std::vector<std::string> names;
  std::vector<int> counts;
  for (const auto& b : week) {
    names.push_back(b.name);
    counts.push_back(b.count);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Fri", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu"}));
  // Five of the six instants are counted: one on Fri, two on Mon and two on Wed.
  EXPECT_EQ(counts, (std::vector<int>{1, 0, 0, 2, 0, 2, 0}));
  // Mon and Wed tie at 2, and a later day has to beat the earlier one to be named. With no courses
  // and no watch time, the activity hint is the first in the list.
  EXPECT_EQ(hintsFor({}, 0, week).front(),
            "You were most active on Mon this week with 2 interactions!");

  // Seven bars of zero are not the same as an empty week: they give the hint about low activity,
  // while an empty vector gives none.
  for (auto& b : week) b.count = 0;
  EXPECT_EQ(hintsFor({}, 0, week).front(),
            "You haven't had much activity this week. Time to jump back in!");
}

class AnalyticsScreenTest : public ::testing::Test {
 protected:
  // The empty list answers progress reads that a test does not script itself. Answers a test
  // registers afterwards take over for the URLs they match.
  AnalyticsScreenTest() {
    world.signIn();
    world.http->on("GET", "/rest/v1/chapter_progress", 200, "[]");
  }
  // The clock is injected and fixed at the instant the week test uses, so the bars and the lower
  // bound of the week's request do not depend on the day of the run.
  void open() {
    h = std::make_unique<Harness>(std::make_unique<AnalyticsScreen>(
                                      world.app(), [] { return at("2026-12-10T04:30:00.000Z"); }),
                                  "/myanalytics");
  }
  // Reads a tile by its label: the value is taken as the second child of the element that holds
  // the label. A change to the tile's markup breaks this even if the figures stay right.
  std::string figure(const std::string& label) {
    auto& name = h->getByText(label);
    return name.parent->children[1]->textContent();
  }

  // Declared before the harness so that it is destroyed after it: the mounted screen was built
  // from world.app().
  ProgressWorld world;
  std::unique_ptr<Harness> h;
};

TEST_F(AnalyticsScreenTest, ShowsTheFiguresTheWeekAndEveryCourse) {
  // The courses are one finished, one part way and one with no chapters. 0 of 0 does not count as
  // finished, so Done is 1 and two courses read "In Progress".
  world.analytics(200, R"({"courses_enrolled":3,"total_watch_time":18060,"course_progress":[
    {"course_id":"c1","course_title":"Basic Algebra","completed_chapters":4,"total_chapters":4,"completion_percentage":100,"has_certificate":true},
    {"course_id":"c2","course_title":"Physics","completed_chapters":1,"total_chapters":3,"completion_percentage":33,"has_certificate":false},
    {"course_id":"c3","course_title":"Empty Course","completed_chapters":0,"total_chapters":0,"completion_percentage":0,"has_certificate":false}]})");
  // Two reads go to the same table and differ in their select list: "updated_at%2C" is followed by
  // more columns and feeds the recent list, while "updated_at&" asks for the time alone and feeds
  // the week.
  world.http->on("GET", "/rest/v1/chapter_progress?select=updated_at%2C", 200, R"([
    {"updated_at":"2026-12-09T10:00:00.000Z","is_completed":true,"courses":{"title":"Basic Algebra"},"chapters":{"title":"Equations"}},
    {"updated_at":"2026-12-08T10:00:00.000Z","is_completed":false,"courses":null,"chapters":null}])");
  // One entry falls on Wednesday 9 and one on Tuesday 8 December, so the tie names Tue.
  world.http->on(
      "GET", "/rest/v1/chapter_progress?select=updated_at&", 200,
      R"([{"updated_at":"2026-12-09T10:00:00.000Z"},{"updated_at":"2026-12-08T10:00:00.000Z"}])");
  open();

  EXPECT_EQ(figure("Courses"), "3");
  EXPECT_EQ(figure("Hours"), "5h 1m");
  EXPECT_EQ(figure("Done"), "1");
  EXPECT_EQ(figure("Certs"), "1");
  EXPECT_NE(h->findByText("Great dedication! You've logged over 5h 1m of learning."), nullptr);
  EXPECT_NE(h->findByText("You were most active on Tue this week with 1 interactions!"), nullptr);
  // The second progress row has null for both course and chapter and is still listed, under these
  // fallback names.
  EXPECT_NE(h->findByText("Unknown Course"), nullptr);
  EXPECT_NE(h->findByText("Unknown Chapter"), nullptr);
  EXPECT_NE(h->findByText("Equations"), nullptr);
  EXPECT_NE(h->findByText("0 of 0 Chapters"), nullptr);
  EXPECT_NE(h->findByText("33%"), nullptr);
  EXPECT_NE(h->findByText("0%"), nullptr);
  EXPECT_EQ(h->findAllByRole("button", "View Certificate").size(), 1u);
  // An element and the text node inside it have the same text content, so the filter keeps span
  // elements alone to count a badge once.
  EXPECT_EQ(h->findAll([](const DomNode& n) {
               return n.textContent() == "In Progress" && !n.isText && n.tag == "span";
             }).size(),
            2u);

  // The week is read from seven days before now, in UTC.
  auto week = world.http->requestsTo("/rest/v1/chapter_progress?select=updated_at&");
  ASSERT_EQ(week.size(), 1u);
  // The bound is exactly seven times 24 hours before the fixed clock, a little wider than the
  // seven bars. In India's zone a row from 3 December after 10:00 would be read but get no bar.
  EXPECT_NE(week[0].url.find("updated_at=gte.2026-12-03T04%3A30%3A00.000Z"), std::string::npos)
      << week[0].url;
  auto latest = world.http->requestsTo("/rest/v1/chapter_progress?select=updated_at%2C");
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_NE(latest[0].url.find("limit=5"), std::string::npos);
}

// The backend's own message reaches the alert, the figures fall back to zero, and the week, hints
// and recent sections are left out instead of being drawn empty.
TEST_F(AnalyticsScreenTest, AFailedCallShowsZerosAndTellsWhy) {
  world.analytics(500, R"({"message":"function failed"})");
  open();
  EXPECT_EQ(h->alerts, std::vector<std::string>{"function failed"});
  EXPECT_EQ(figure("Courses"), "0");
  EXPECT_EQ(figure("Hours"), "0m");
  EXPECT_EQ(figure("Done"), "0");
  EXPECT_EQ(h->findByText("Weekly Activity"), nullptr);
  EXPECT_EQ(h->findByText("Smart Hints"), nullptr);
  EXPECT_EQ(h->findByText("Recent Activity"), nullptr);
  EXPECT_NE(h->findByText("No course progress yet."), nullptr);
}

// Presses the same button twice with different backend answers, so it also shows that a failed
// attempt does not block a later one.
TEST_F(AnalyticsScreenTest, ViewCertificateOpensTheDialogOrSaysItCannot) {
  world.analytics(200, R"({"courses_enrolled":1,"total_watch_time":0,"course_progress":[
    {"course_id":"c1","course_title":"Basic Algebra","completed_chapters":4,"total_chapters":4,"completion_percentage":100,"has_certificate":true}]})");
  world.http->on("GET", "/rest/v1/certificates", 406, R"({"code":"PGRST116","message":"no rows"})");
  open();
  h->click(h->getByRole("button", "View Certificate"));
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Could not load certificate details"});
  EXPECT_TRUE(h->findAllByRole("dialog", "Certificate").empty());

  // Takes the place of the 406 registered for the same URL above, so it has to come after the
  // first click.
  world.http->on(
      "GET", "/rest/v1/certificates", 200,
      R"({"id":"k1","user_id":"u1","course_id":"c1","issued_at":"2026-03-05T10:00:00Z","certificate_number":"KES-7"})");
  world.http->on("GET", "/rest/v1/courses", 500, R"({"message":"down"})");  // ignored
  h->click(h->getByRole("button", "View Certificate"));
  // The course read fails, so the title in the dialog comes from the analytics figures already
  // loaded.
  auto& dialog = h->getByRole("dialog", "Certificate");
  EXPECT_NE(dialog.textContent().find("You have successfully completed"), std::string::npos);
  EXPECT_NE(dialog.textContent().find("Basic Algebra"), std::string::npos);
  EXPECT_NE(dialog.textContent().find("ID: KES-7"), std::string::npos);
  h->getByRole("button", "Download PDF");
  h->click(h->getByRole("button", "Close"));
  EXPECT_TRUE(h->findAllByRole("dialog", "Certificate").empty());
}

}  // namespace
}  // namespace kestrova
