/*
 * Turns course, enrolment, chapter and notification records into the values a learning dashboard
 * shows. The functions keep no state between calls and take the current time or hour as an
 * argument, so the same input gives the same result. Subject tiles get their icon from keyword
 * matching and their colour by position, while both progress figures go through one rounding
 * helper. Dates are compared as UTC text for the streak and as instants for ages and class ends.
 * Missing optional fields fall back to a default text or zero.
 */
#include "frontend/screens/learning/DashboardRules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

#include "frontend/format/Amount.h"
#include "frontend/format/LocalDate.h"

namespace kestrova {
namespace {

constexpr std::array<const char*, 7> kSubjectColours{"#3b82f6", "#14b8a6", "#ef4444", "#f97316",
                                                     "#a855f7", "#06b6d4", "#10b981"};

// Works byte by byte. The unsigned char parameter matters because std::tolower is undefined for
// negative values, which bytes outside ASCII can be where char is signed.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](const char* part) { return text.find(part) != std::string::npos; });
}

}  // namespace

// The tests run in order and match parts of words, so the first hit wins: "Mathematical Physics"
// gets the calculator, not the flask. Moving a line can change icons.
Icon subjectIcon(const std::string& subject) {
  auto s = lower(subject);
  if (containsAny(s, {"math", "calc"})) return Icon::Calculator;
  if (containsAny(s, {"science", "chem", "phys", "bio", "evs"})) return Icon::FlaskConical;
  if (containsAny(s, {"design", "art", "draw"})) return Icon::Layers;
  if (containsAny(s, {"video", "media", "play"})) return Icon::Video;
  if (containsAny(s, {"star", "premium"})) return Icon::Star;
  return Icon::BookOpen;
}

std::vector<Category> dashboardCategories(const std::vector<CourseRecord>& courses) {
  std::vector<Category> categories;
  for (const auto& course : courses) {
    if (!course.video_subject || course.video_subject->empty()) continue;
    const auto& subject = *course.video_subject;
    if (std::any_of(categories.begin(), categories.end(),
                    [&](const Category& c) { return c.name == subject; })) {
      continue;
    }
    // Taken before the push, so key and colour follow the tile's position. The eighth subject is
    // "db-7" and, as 7 % 7 is 0, reuses the first colour.
    auto index = categories.size();
    categories.push_back({"db-" + std::to_string(index), subject, subjectIcon(subject),
                          kSubjectColours[index % kSubjectColours.size()], 0});
  }
  // Names are compared exactly, so "Maths" and "maths" are separate tiles with separate counts.
  for (auto& category : categories) {
    category.count =
        static_cast<int>(std::count_if(courses.begin(), courses.end(), [&](const CourseRecord& c) {
          return c.video_subject == category.name;
        }));
  }
  // The price tiles open the course list under its own "Free" and "Premium".
  const int priced =
      static_cast<int>(std::count_if(courses.begin(), courses.end(), [](const CourseRecord& c) {
        return c.price.value_or(0) > 0;
      }));
  // A course without a price counts as free, so the two price counts add up to all courses.
  const int free = static_cast<int>(courses.size()) - priced;
  if (free > 0) categories.push_back({"db-free", "Free", Icon::Gift, "#10b981", free, true});
  if (priced > 0)
    categories.push_back({"db-premium", "Premium", Icon::Star, "#f59e0b", priced, true});
  // The cut falls on the end of the list: with eight subjects and both price tiles, "Premium"
  // goes.
  if (categories.size() > 9) categories.resize(9);
  return categories;
}

// The pointers refer to elements of courses, so that vector must outlive the result and not
// reallocate meanwhile.
std::vector<const CourseRecord*> featuredPicks(const std::vector<CourseRecord>& courses,
                                               const std::vector<EnrolledCourse>& mine) {
  std::vector<const CourseRecord*> picks;
  for (const auto& course : courses) {
    if (!course.is_featured) continue;
    bool joined = std::any_of(mine.begin(), mine.end(),
                              [&](const EnrolledCourse& e) { return e.id == course.id; });
    if (!joined) picks.push_back(&course);
  }
  return picks;
}

// 1 of 8 is 12.5 %: (200 + 8) / 16 gives 13.
int wholePercent(std::size_t done, std::size_t total) {
  if (total == 0) return 0;
  // Halves upward, in integers: floor((200·done + total) / (2·total)).
  return static_cast<int>((200 * done + total) / (2 * total));
}

int coursePercent(const EnrolledCourse& course,
                  const std::map<std::string, std::vector<std::string>>& progress) {
  auto it = progress.find(course.id);
  return wholePercent(it == progress.end() ? 0 : it->second.size(), course.chapters.size());
}

// The percentage comes from the summed chapters, not from averaging courses: 1 of 2 and 0 of 8
// give 10, not 25.
OverallProgress overallProgress(const std::vector<EnrolledCourse>& mine,
                                const std::map<std::string, std::vector<std::string>>& progress) {
  OverallProgress overall;
  for (const auto& course : mine) {
    overall.total += course.chapters.size();
    if (auto it = progress.find(course.id); it != progress.end()) overall.done += it->second.size();
  }
  overall.percent = wholePercent(overall.done, overall.total);
  return overall;
}

std::string greeting(int localHour) {
  if (localHour < 12) return "Good Morning";
  if (localHour < 18) return "Good Afternoon";
  return "Good Evening";
}

std::string firstName(const Text& name) {
  if (!name || name->empty()) return "Learner";
  // Without a space, find returns npos and substr keeps the whole name.
  return name->substr(0, name->find(' '));
}

std::string utcDate(format::Instant instant) {
  return format::formatInstant(instant).substr(0, 10);
}

// With a count of 4, a last date of yesterday gives 5 and a write; an older or missing date
// restarts at 1. A second call on the same day writes nothing, so the count rises once a day.
StreakStep streakStep(format::Instant now, const Text& lastDate, const Integer& count) {
  auto today = utcDate(now);
  auto yesterday = utcDate(now - std::chrono::days(1));
  int current = static_cast<int>(count.value_or(0));
  if (lastDate == today) return {current > 0 ? current : 1, false};
  return {lastDate == yesterday ? current + 1 : 1, true};
}

std::string relativeTime(format::Instant now, const Text& createdAt) {
  auto created = createdAt ? format::parseInstant(*createdAt) : std::nullopt;
  if (!created) return "Just now";
  auto minutes = std::chrono::floor<std::chrono::minutes>(now - *created).count();
  // Also catches times in the future, whose minutes are negative.
  if (minutes < 1) return "Just now";
  if (minutes < 60) return std::to_string(minutes) + "m ago";
  auto hours = minutes / 60;
  if (hours < 24) return std::to_string(hours) + "h ago";
  return std::to_string(hours / 24) + "d ago";
}

std::vector<LiveClass> upcomingLive(const std::vector<Chapter>& chapters, format::Instant now) {
  std::vector<LiveClass> live;
  for (const auto& chapter : chapters) {
    if (chapter.live_ends_at) {
      auto ends = format::parseInstant(*chapter.live_ends_at);
      // A class ending exactly now is dropped; one with a missing or unreadable end stays.
      if (ends && *ends <= now) continue;
    }
    auto starts =
        chapter.live_starts_at ? format::parseInstant(*chapter.live_starts_at) : std::nullopt;
    nlohmann::json course = nullptr;
    std::string courseTitle = "Course";
    if (chapter.courses) {
      auto text = [](const Text& t) { return t ? Json(*t) : Json(nullptr); };
      course = {{"id", text(chapter.courses->id)},
                {"title", text(chapter.courses->title)},
                {"thumbnail_url", text(chapter.courses->thumbnail_url)}};
      if (chapter.courses->title) courseTitle = *chapter.courses->title;
    }
    live.push_back({chapter.id, chapter.title.value_or(""), chapter.live_status == "LIVE",
                    starts ? format::indianDayAndTime(*starts) : "Scheduled", courseTitle, course});
  }
  return live;
}

std::vector<Notification> panelNotifications(std::vector<Notification> rows,
                                             const std::string& studentId,
                                             const CourseIdSet& courses) {
  std::vector<Notification> mine;
  for (auto& row : rows) {
    // Tested before the row is examined, so reading stops once four are found.
    if (mine.size() == 4) break;
    if (isForStudent(row, studentId, courses)) mine.push_back(std::move(row));
  }
  return mine;
}

std::string priceText(const Number& price) {
  if (!price || *price == 0) return "Free";
  return "₹" + format::formatAmount(*price);
}

}  // namespace kestrova
