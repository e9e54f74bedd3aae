/*
 * Checks the dashboard's pure rules by feeding them fixed inputs and comparing the results with
 * literal expectations. Where a rule depends on the current time, the test passes the instant in,
 * so results don't vary with the day the tests run. Small builders make course and chapter records
 * with just the fields a rule needs, and the table-driven tests stream the failing row's input
 * into the message. The live class test also depends on the process time zone, which it sets
 * before calling the rule.
 */
#include <gtest/gtest.h>

#include "frontend/format/Duration.h"
#include "frontend/screens/learning/DashboardRules.h"

namespace kestrova {
namespace {

// The parse result is dereferenced unchecked, so pass only literals that parse.
format::Instant at(const char* iso) {
  return *format::parseInstant(iso);
}

// The defaults describe a free course that is not featured, so a test spells out a price or flag
// only where it matters. The title is derived from the id.
CourseRecord course(std::string id, std::optional<std::string> subject, double price = 0,
                    bool featured = false) {
  CourseRecord c;
  c.id = std::move(id);
  c.title = "Course " + c.id;
  c.video_subject = std::move(subject);
  c.price = price;
  c.is_featured = featured;
  return c;
}

TEST(DashboardStreak, DaysTurnAtMidnightUtc) {
  // 20:00 UTC on 9 December is already 10 December in India; the streak
  // still counts the 9th as today.
  auto lateEvening = at("2026-12-09T20:00:00.000Z");
  auto justAfterMidnight = at("2026-12-10T00:00:01.000Z");
  struct Case {
    format::Instant now;
    Text last;
    Integer count;
    int shown;
    // Not the same as "shown differs from count": the third row shows 1 for a stored 0 and still
    // expects no write.
    bool write;
  } cases[] = {
      {lateEvening, "2026-12-08", 3, 4, true},             // yesterday: one more
      {lateEvening, "2026-12-09", 3, 3, false},            // today: as it is, no write
      {lateEvening, "2026-12-09", 0, 1, false},            // today with nothing counted: 1
      {lateEvening, "2026-12-07", 9, 1, true},             // older: starts again
      {lateEvening, std::nullopt, std::nullopt, 1, true},  // never: starts
      {justAfterMidnight, "2026-12-09", 3, 4, true},       // a new UTC day
      {justAfterMidnight, "2026-12-10", 4, 4, false},
  };
  for (const auto& c : cases) {
    auto step = streakStep(c.now, c.last, c.count);
    EXPECT_EQ(step.shown, c.shown) << c.last.value_or("none");
    EXPECT_EQ(step.write, c.write) << c.last.value_or("none");
  }
  EXPECT_EQ(utcDate(lateEvening), "2026-12-09");
}

TEST(DashboardCategories, IconsByWhatTheSubjectSays) {
  // "Applied Mathematics" and "Fine Arts" show that the subject need not be a bare keyword.
  // "History" matches none of the special groups and gets the book.
  struct Case {
    const char* subject;
    Icon icon;
  } cases[] = {
      {"Applied Mathematics", Icon::Calculator},
      {"Calculus", Icon::Calculator},
      {"Physics", Icon::FlaskConical},
      {"Biology", Icon::FlaskConical},
      {"EVS", Icon::FlaskConical},
      {"Fine Arts", Icon::Layers},
      {"Drawing", Icon::Layers},
      {"Media Studies", Icon::Video},
      {"Premium Prep", Icon::Star},
      {"History", Icon::BookOpen},
  };
  for (const auto& c : cases) EXPECT_EQ(subjectIcon(c.subject), c.icon) << c.subject;
}

TEST(DashboardCategories, SubjectsInFirstOrderThenFreeAndPremiumAtMostNine) {
  // Courses 1 and 3 merge into Physics with a count of 2. The empty and missing subjects make no
  // category of their own, yet those courses still count by price: Free is 2, 3 and 4, Premium is
  // 1 and 5.
  std::vector<CourseRecord> courses{course("1", "Physics", 499), course("2", "History"),
                                    course("3", "Physics"), course("4", ""),
                                    course("5", std::nullopt, 99)};
  auto categories = dashboardCategories(courses);
  ASSERT_EQ(categories.size(), 4u);
  EXPECT_EQ(categories[0], (Category{"db-0", "Physics", Icon::FlaskConical, "#3b82f6", 2}));
  EXPECT_EQ(categories[1], (Category{"db-1", "History", Icon::BookOpen, "#14b8a6", 1}));
  EXPECT_EQ(categories[2], (Category{"db-free", "Free", Icon::Gift, "#10b981", 3, true}));
  EXPECT_EQ(categories[3], (Category{"db-premium", "Premium", Icon::Star, "#f59e0b", 2, true}));

  // Nine subjects fill the grid: Premium is cut off. The colours repeat after seven.
  std::vector<CourseRecord> many;
  // Every course is priced, so Free is absent and Premium would be the tenth entry.
  for (int i = 0; i < 9; ++i)
    many.push_back(course(std::to_string(i), "Subject " + std::to_string(i), 100));
  categories = dashboardCategories(many);
  ASSERT_EQ(categories.size(), 9u);
  EXPECT_EQ(categories.back().name, "Subject 8");
  // Index 7 wraps to 7 % 7 = 0, the colour that the first category had above.
  EXPECT_EQ(categories[7].colour, "#3b82f6");

  // No priced course: no Premium; no free one: no Free.
  categories = dashboardCategories({course("1", "History")});
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[1].name, "Free");
  categories = dashboardCategories({course("1", "History", 10)});
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[1].name, "Premium");
}

TEST(DashboardProgress, WholePercentsRoundHalvesUp) {
  // 1/8 is 12.5 and becomes 13; 1/200 is 0.5 and becomes 1; 1/400 is 0.25 and becomes 0. A total
  // of zero must give 0 instead of dividing.
  struct Case {
    std::size_t done, total;
    int percent;
  } cases[] = {{0, 0, 0},   {1, 8, 13},  {1, 3, 33}, {2, 3, 67},
               {1, 200, 1}, {1, 400, 0}, {3, 3, 100}};
  for (const auto& c : cases)
    EXPECT_EQ(wholePercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(DashboardTexts, WatchTimeRelativeTimeAndGreeting) {
  // Zero minutes are dropped after whole hours, so 3600 reads "1h". Zero and negative times read
  // "0m", not "0s".
  struct Watch {
    double seconds;
    const char* text;
  } watched[] = {{59, "59s"}, {60, "1m"}, {3600, "1h"}, {3660, "1h 1m"}, {0, "0m"}, {-5, "0m"}};
  for (const auto& w : watched) EXPECT_EQ(format::watchTimeText(w.seconds), w.text) << w.seconds;

  auto now = at("2026-12-10T12:00:00.000Z");
  // Units are cut off, not rounded: 59 min 59 s is still "59m ago", 23 h 59 min 59 s is "23h ago",
  // and 49 hours is "2d ago".
  struct Ago {
    Text created;
    const char* text;
  } ago[] = {{"2026-12-10T11:59:30.000Z", "Just now"}, {"2026-12-10T11:59:00.000Z", "1m ago"},
             {"2026-12-10T11:00:01.000Z", "59m ago"},  {"2026-12-10T11:00:00.000Z", "1h ago"},
             {"2026-12-09T12:00:01.000Z", "23h ago"},  {"2026-12-08T11:00:00.000Z", "2d ago"}};
  for (const auto& a : ago) EXPECT_EQ(relativeTime(now, a.created), a.text) << *a.created;

  // Hours 11 and 12 pin both sides of the change to afternoon; 18 already counts as evening.
  EXPECT_EQ(greeting(0), "Good Morning");
  EXPECT_EQ(greeting(11), "Good Morning");
  EXPECT_EQ(greeting(12), "Good Afternoon");
  EXPECT_EQ(greeting(18), "Good Evening");
  EXPECT_EQ(firstName(std::string("Ana Maria Student")), "Ana");
  EXPECT_EQ(firstName(std::nullopt), "Learner");
}

// Start times are shown in local time, so the zone must be set before the rule runs, and tzset
// makes the C library pick it up. The setting stays in place for the rest of the process.
TEST(DashboardLive, EndedClassesAreHiddenAndStartsReadInIndianEnglish) {
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  auto chapter = [](std::string id, Text status, Text starts, Text ends) {
    Chapter c;
    c.id = std::move(id);
    c.title = "Chapter " + c.id;
    c.live_status = std::move(status);
    c.live_starts_at = std::move(starts);
    c.live_ends_at = std::move(ends);
    return c;
  };
  auto now = at("2026-03-05T10:00:00.000Z");
  // "ended" finished one second before now and is dropped although its status is still LIVE. A
  // chapter without an end time stays, as does one with no times at all.
  auto live =
      upcomingLive({chapter("ended", "LIVE", "2026-03-05T08:00:00Z", "2026-03-05T09:59:59Z"),
                    chapter("on", "LIVE", "2026-03-05T09:30:00Z", "2026-03-05T11:00:00Z"),
                    chapter("open", "SCHEDULED", "2026-03-05T11:00:00Z", std::nullopt),
                    chapter("unscheduled", std::nullopt, std::nullopt, std::nullopt)},
                   now);
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0].chapterId, "on");
  EXPECT_TRUE(live[0].live);
  // 09:30 UTC plus 5:30 is 15:00 in India.
  EXPECT_EQ(live[0].startsAt, "5 Mar, 3:00 pm");
  EXPECT_EQ(live[1].startsAt, "5 Mar, 4:30 pm");
  EXPECT_FALSE(live[1].live);
  EXPECT_EQ(live[1].courseTitle, "Course");
  // With no start time there is nothing to format, so a fixed word takes its place.
  EXPECT_EQ(live[2].startsAt, "Scheduled");
}

TEST(DashboardPicks, FeaturedCoursesNotJoinedInCatalogueOrder) {
  std::vector<CourseRecord> courses{course("a", "X", 0, true), course("b", "X"),
                                    course("c", "X", 10, true), course("d", "X", 0, true)};
  EnrolledCourse joined;
  joined.id = "c";
  // "b" is not featured and "c" is already joined, matched by id, which leaves "a" and "d" in
  // their original order.
  auto picks = featuredPicks(courses, {joined});
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0]->id, "a");
  EXPECT_EQ(picks[1]->id, "d");
  // A missing price and a zero price read the same. Other amounts get a thousands separator and
  // two decimals, so 1499.5 ends in ".50".
  EXPECT_EQ(priceText(std::nullopt), "Free");
  EXPECT_EQ(priceText(0.0), "Free");
  EXPECT_EQ(priceText(1499.5), "₹1,499.50");
}

}  // namespace
}  // namespace kestrova
