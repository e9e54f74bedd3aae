#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "frontend/backend/Records.h"
#include "frontend/stores/Audience.h"

namespace kestrova {

class CourseStore;

// A screen to open and the parameter record it receives.
struct Destination {
  std::string path;
  nlohmann::json state;
  bool operator==(const Destination&) const = default;
};

// The ids of the student's own courses as the store holds them now.
CourseIdSet enrolledCourseIds(const CourseStore& courses);

// Where a card of the notifications screen leads once it is read: its
// course, chapter or ticket; nothing for other notifications (an offer
// without a course among them).
std::optional<Destination> screenDestination(const Notification& n, const CourseStore& courses);

// Where the pop-up's button leads: the course or chapter (looked up among the
// student's courses, then every published one), the ticket, the coupons, or
// else the notifications screen.
Destination popupDestination(const Notification& n, const CourseStore& courses);

}  // namespace kestrova
