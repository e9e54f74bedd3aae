#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/format/Instant.h"
#include "frontend/stores/Audience.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/widgets/IconName.h"

namespace kestrova {

// One tile of "Course Categories".
struct Category {
  std::string key;  // "db-0", "db-1" ... or "db-free", "db-premium"
  std::string name;
  Icon icon = Icon::BookOpen;
  std::string colour;
  int count = 0;
  bool byPrice = false;  // "Free" or "Premium" rather than a subject
  bool operator==(const Category&) const = default;
};

// The subjects of the published courses in order of first appearance, then
// "Free" and "Premium" for free and priced courses; at most nine tiles.
std::vector<Category> dashboardCategories(const std::vector<CourseRecord>& courses);
Icon subjectIcon(const std::string& subject);

// Featured published courses the student has not joined, in catalogue order.
std::vector<const CourseRecord*> featuredPicks(const std::vector<CourseRecord>& courses,
                                               const std::vector<EnrolledCourse>& mine);

// A whole percentage, halves rounded up; 0 of 0 is 0.
int wholePercent(std::size_t done, std::size_t total);

// Completed chapters of every enrolled course against all their chapters.
struct OverallProgress {
  std::size_t done = 0, total = 0;
  int percent = 0;
};
OverallProgress overallProgress(const std::vector<EnrolledCourse>& mine,
                                const std::map<std::string, std::vector<std::string>>& progress);
int coursePercent(const EnrolledCourse& course,
                  const std::map<std::string, std::vector<std::string>>& progress);

std::string greeting(int localHour);
std::string firstName(const Text& name);

// The streak after opening the dashboard on `today` (UTC), given what the
// student's row held; `write` says whether the row must be updated.
struct StreakStep {
  int shown = 1;
  bool write = false;
};
StreakStep streakStep(format::Instant now, const Text& lastDate, const Integer& count);
// YYYY-MM-DD of the instant in UTC.
std::string utcDate(format::Instant instant);

// "Just now", "5m ago", "3h ago", "2d ago".
std::string relativeTime(format::Instant now, const Text& createdAt);

// A live or upcoming class for the right panel.
struct LiveClass {
  std::string chapterId;
  std::string title;
  bool live = false;     // "LIVE": on now
  std::string startsAt;  // "5 Mar, 4:30 pm" or "Scheduled"
  std::string courseTitle;
  nlohmann::json course;  // the embedded course record, handed to the course page
  bool operator==(const LiveClass&) const = default;
};
// The chapters whose end has not passed, in the order read.
std::vector<LiveClass> upcomingLive(const std::vector<Chapter>& chapters, format::Instant now);

// The first four notifications meant for the student, newest first as read.
std::vector<Notification> panelNotifications(std::vector<Notification> rows,
                                             const std::string& studentId,
                                             const CourseIdSet& courses);

// "₹1,499.00", or "Free" without a price.
std::string priceText(const Number& price);

}  // namespace kestrova
