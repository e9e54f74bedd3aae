#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/format/Instant.h"
#include "frontend/runtime/Element.h"
#include "frontend/stores/CourseStore.h"

namespace kestrova {

// Opens a course by its id. Kept by the screen that draws the cards, which
// outlives them; cards hold a pointer to it.
using OpenCourse = std::function<void(const std::string& courseId)>;

// The action of a card: `open` called with the card's course id.
inline std::function<void()> openAction(const OpenCourse* open, std::string courseId) {
  return [open, id = std::move(courseId)] {
    if (open && *open) (*open)(id);
  };
}

// Everything a small course card shows, worked out once from the course, the
// student's courses and the present moment. A card is a lazy view of it, so
// it is drawn again only when one of these values changes.
struct CourseCardItem {
  enum class Access : std::uint8_t { None, Enrolled, Expired };

  std::string id, title, image, priceTag, rating, reviews, preview;
  bool free = false;
  Access access = Access::None;
  const OpenCourse* open = nullptr;

  bool operator==(const CourseCardItem&) const = default;
};

// An enrolled course counts as expired as soon as its enrolment's expiry
// instant has passed: an exact comparison, unlike the rounded days of lists.
CourseCardItem courseCardItem(const CourseRecord& course,
                              const std::vector<EnrolledCourse>& myCourses, format::Instant now,
                              const OpenCourse& open);

// The card: picture with price tag and enrolment badge, title, rating,
// preview and its one button; the card and the button open the course.
//   grid.add(lazy(courseCard, courseCardItem(course, mine, now, open_)).key(course.id));
Element courseCard(const CourseCardItem& item);

}  // namespace kestrova
