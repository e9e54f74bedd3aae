#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/format/Instant.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/widgets/CourseCard.h"

namespace kestrova {

// One of the student's courses as my courses shows it; a card is a lazy view
// of it.
struct MyCourseItem {
  std::string id, title;
  std::string titleLower;  // for the search
  std::string image, category, duration;
  int completedCount = 0, totalCount = 0, percentage = 0;
  bool isCompleted = false;
  std::string expiryInfo;
  bool isExpired = false;
  const OpenCourse* open = nullptr;  // the screen's action for a card

  bool operator==(const MyCourseItem&) const = default;
};

// When the student's access ends: the enrolment's `expiry_date`, else its
// time plus the course's `expiry_days` calendar days at the same local clock
// time, else never.
std::optional<format::Instant> enrolmentExpiry(const EnrolledCourse& course);

// One item per enrolled course, in the store's order, with the chapters
// completed according to `progress`.
std::vector<MyCourseItem> myCourseItems(
    const std::vector<EnrolledCourse>& courses,
    const std::map<std::string, std::vector<std::string>>& progress, format::Instant now,
    const OpenCourse& open);

// The items whose title holds `search` (letter case aside), on "Completed"
// the completed ones and on "Ongoing" all others, in their order.
std::vector<const MyCourseItem*> visibleMyCourses(const std::vector<MyCourseItem>& items,
                                                  std::string_view search, std::string_view tab);

}  // namespace kestrova
