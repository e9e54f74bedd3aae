/*
 * Holds the calculations behind the analytics screen, free of any loading or drawing. weekBuckets
 * counts update times by local day, and analyticsHints reads those buckets together with the
 * fetched figures to choose its sentences. The remaining functions derive totals and a percentage
 * from the course entries. The current time is passed in, so equal input and time zone give equal
 * results.
 */
#include "frontend/screens/learning/AnalyticsRules.h"

#include <chrono>

#include "frontend/format/Duration.h"

namespace kestrova {
namespace {

using namespace std::chrono;

// Puts a local calendar date on a plain day count, where stepping back over month ends and leap
// days is exact and summer time plays no part.
sys_days toDays(const format::LocalDay& d) {
  return sys_days(year(d.year) / month(static_cast<unsigned>(d.month)) /
                  day(static_cast<unsigned>(d.day)));
}

}  // namespace

std::vector<DayBucket> weekBuckets(format::Instant now,
                                   const std::vector<format::Instant>& updates) {
  sys_days today = toDays(format::localDay(now));
  std::vector<DayBucket> week;
  // Counting down puts the oldest day first. For 3 March 2024 the week runs from 26 February,
  // through the leap day, to 3 March.
  for (int back = 6; back >= 0; --back) {
    sys_days date = today - days(back);
    year_month_day ymd(date);
    // c_encoding gives 0 for Sunday up to 6 for Saturday.
    int weekday = static_cast<int>(std::chrono::weekday(date).c_encoding());
    week.push_back(
        {format::weekdayShortName(weekday),
         0,
         {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), weekday}});
  }
  // Matches by local date, not by elapsed hours, so an update at 23:59 and one at 00:01 land in
  // different buckets. An update outside the seven days matches none and is dropped.
  for (auto update : updates) {
    auto day = format::localDay(update);
    for (auto& bucket : week) {
      if (bucket.day.year == day.year && bucket.day.month == day.month &&
          bucket.day.day == day.day) {
        ++bucket.count;
      }
    }
  }
  return week;
}

std::vector<std::string> analyticsHints(const std::vector<DayBucket>& week,
                                        const Analytics& figures) {
  std::vector<std::string> hints;
  if (!week.empty()) {
    const DayBucket* busiest = nullptr;
    for (const auto& bucket : week) {
      // Strictly more: on a tie the day further back stays.
      if (bucket.count > 0 && (!busiest || bucket.count > busiest->count)) busiest = &bucket;
    }
    // busiest stays null when all counts are zero, which selects the second sentence.
    hints.push_back(busiest ? "You were most active on " + busiest->name + " this week with " +
                                  std::to_string(busiest->count) + " interactions!"
                            : "You haven't had much activity this week. Time to jump back in!");
  }
  if (!figures.course_progress.empty()) {
    const CourseProgressFigures* close = nullptr;
    // Takes the first course above 80% that is not yet finished, in the order given. 5 of 6
    // chapters (0.83) qualifies; 4 of 5 (exactly 0.8) does not.
    for (const auto& entry : figures.course_progress) {
      if (entry.total_chapters > 0 &&
          static_cast<double>(entry.completed_chapters) /
                  static_cast<double>(entry.total_chapters) >
              0.8 &&
          entry.completed_chapters < entry.total_chapters) {
        close = &entry;
        break;
      }
    }
    hints.push_back(close ? "You're so close to finishing \"" + close->course_title.value_or("") +
                                "\"! Just a few more chapters."
                          : "Consistency is key. Try to complete one chapter today to keep your "
                            "streak alive!");
  }
  auto seconds = figures.total_watch_time;
  auto watched = format::watchTimeText(static_cast<double>(seconds));
  // Exactly 18000 still gets the second sentence, and zero adds no line at all.
  if (seconds > 18000) {
    hints.push_back("Great dedication! You've logged over " + watched + " of learning.");
  } else if (seconds > 0) {
    hints.push_back("You've spent " + watched + " learning. Keep it up!");
  }
  return hints;
}

int finishedCourses(const Analytics& figures) {
  int done = 0;
  for (const auto& entry : figures.course_progress) {
    if (entry.total_chapters > 0 && entry.completed_chapters == entry.total_chapters) ++done;
  }
  return done;
}

int certificatesEarned(const Analytics& figures) {
  int earned = 0;
  // Counts certificates by their own flag, independently of the chapter counts that
  // finishedCourses uses.
  for (const auto& entry : figures.course_progress) earned += entry.has_certificate ? 1 : 0;
  return earned;
}

double coursePercent(const CourseProgressFigures& entry) {
  // Guards the division, so a course without chapters shows 0 and not an invalid number.
  if (entry.total_chapters <= 0) return 0;
  return static_cast<double>(entry.completed_chapters) / static_cast<double>(entry.total_chapters) *
         100;
}

}  // namespace kestrova
