/*
 * Turns enrolled courses and completed chapter ids into the flat items that the cards show, and
 * picks those for a tab. myCourseItems takes `now` as a parameter, so the result depends on its
 * arguments and not on a clock read here. Expiry goes through enrolmentExpiry, which the screen
 * also uses to update downloads.
 */
#include "frontend/screens/catalog/MyCoursesModel.h"

#include <cmath>
#include <ctime>

#include "frontend/format/LowerCase.h"
#include "frontend/format/RemainingDays.h"
#include "frontend/screens/catalog/CourseListModel.h"
#include "frontend/widgets/CoursePicture.h"

namespace kestrova {
namespace {

// `days` calendar days after `start` at the same local clock time, so a
// change to or from summer time in between does not move the hour.
format::Instant addCalendarDays(format::Instant start, long long days) {
  using namespace std::chrono;
  // mktime works in whole seconds, so the part below a second is set aside and added back at the
  // end.
  const auto whole = floor<seconds>(start);
  const auto rest = start - whole;
  std::time_t t = system_clock::to_time_t(whole);
  std::tm local{};
  localtime_r(&t, &local);
  // The day may run past the month's end, as mktime normalises it: 31 January plus 30 days is day
  // 61, which becomes 2 March in a common year.
  local.tm_mday += static_cast<int>(days);
  // Makes mktime find out whether summer time applies on the new date instead of reusing the start
  // date's flag.
  local.tm_isdst = -1;
  const std::time_t moved = std::mktime(&local);
  return time_point_cast<milliseconds>(system_clock::from_time_t(moved)) + rest;
}

}  // namespace

std::optional<format::Instant> enrolmentExpiry(const EnrolledCourse& course) {
  // A missing or unreadable expiry date falls through to the calculation from created_at.
  if (auto end = format::parseInstant(course.enrollment.expiry_date.value_or(""))) return end;
  auto start = format::parseInstant(course.enrollment.created_at.value_or(""));
  const auto days = course.expiry_days.value_or(0);
  if (start && days != 0) return addCalendarDays(*start, days);
  return std::nullopt;
}

std::vector<MyCourseItem> myCourseItems(
    const std::vector<EnrolledCourse>& courses,
    const std::map<std::string, std::vector<std::string>>& progress, format::Instant now,
    const OpenCourse& open) {
  std::vector<MyCourseItem> items;
  items.reserve(courses.size());
  for (const auto& course : courses) {
    MyCourseItem item;
    item.id = course.id;
    item.title = course.title.value_or("");
    item.titleLower = format::lowerCase(item.title);
    item.image = orElse(course.thumbnail_url, placeholderCoursePicture(1200));
    item.category = orElse(course.video_subject, "General");
    item.duration = chaptersDuration(course.chapters);
    auto done = progress.find(course.id);
    item.completedCount = done == progress.end() ? 0 : static_cast<int>(done->second.size());
    item.totalCount = static_cast<int>(course.chapters.size());
    item.percentage =
        item.totalCount == 0
            ? 0
            : static_cast<int>(std::lround(100.0 * item.completedCount / item.totalCount));
    item.isCompleted = item.percentage == 100;
    if (auto end = enrolmentExpiry(course)) {
      auto left = format::remainingDays(*end, now);
      item.expiryInfo = left.label;
      item.isExpired = left.expired;
    } else {
      item.expiryInfo = "Lifetime Access";
    }
    // Stores the address of the caller's action, so that action must outlive the items.
    item.open = &open;
    items.push_back(std::move(item));
  }
  return items;
}

// The returned pointers lead into `items`, which must stay alive and unchanged while they are
// used.
std::vector<const MyCourseItem*> visibleMyCourses(const std::vector<MyCourseItem>& items,
                                                  std::string_view search, std::string_view tab) {
  const auto needle = format::lowerCase(search);
  const bool completed = tab == "Completed";
  std::vector<const MyCourseItem*> shown;
  for (const auto& item : items) {
    if (item.titleLower.find(needle) != std::string::npos && item.isCompleted == completed) {
      shown.push_back(&item);
    }
  }
  return shown;
}

}  // namespace kestrova
