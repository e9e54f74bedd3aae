#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/format/Instant.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/widgets/CourseCard.h"

namespace kestrova {

inline const std::vector<std::string> kSortOptions = {"Default", "Popularity", "Price: Low to High",
                                                      "Price: High to Low"};

// One published course as the course list shows it, worked out when the
// store's lists change; a card is a lazy view of it.
struct CourseListItem {
  std::string id, title;
  std::string titleLower;  // for the search
  std::string subject;     // video_subject as stored, for the category test
  std::string preview;
  std::string instructor, instructorAvatar;
  std::string duration, image, price;
  double priceValue = 0;  // what the price text sorts by
  int lessons = 0;
  std::int64_t enrolled = 0;
  bool isEnrolled = false;
  std::string expiryInfo;
  bool isExpired = false;
  bool isEnrollmentClosed = false;
  const OpenCourse* open = nullptr;  // the screen's action for a card

  bool operator==(const CourseListItem&) const = default;
};

// One item per published course, in the store's order. Expiry comes from
// the student's enrolment when it has an end, else from the course's
// validity.
std::vector<CourseListItem> courseListItems(const std::vector<CourseRecord>& courses,
                                            const std::vector<EnrolledCourse>& myCourses,
                                            format::Instant now, const OpenCourse& open);

// "All", every distinct subject in order of first appearance, "Free", "Premium".
std::vector<std::string> courseCategories(const std::vector<CourseRecord>& courses);

// How many items each category keeps, whatever the search says.
std::vector<int> categoryCounts(const std::vector<CourseListItem>& items,
                                const std::vector<std::string>& categories);

// An item in its place in the grid, and whether the search and the
// category let it show.
struct PlacedItem {
  const CourseListItem* item;
  bool shown;
};

// Every item, sorted stably by one of kSortOptions, each marked shown when
// its title holds the search text (letter case aside) and it is in the
// category. Items that do not show keep their place, so a keystroke in the
// search only shows and hides cards and never moves or rebuilds them.
std::vector<PlacedItem> placeItems(const std::vector<CourseListItem>& items,
                                   std::string_view search, std::string_view category,
                                   std::string_view sort);

// The duration text of the sum of the chapters' lengths (missing ones count 0).
std::string chaptersDuration(const std::vector<Chapter>& chapters);

// The text when present and not empty, else `fallback`.
std::string orElse(const Text& text, std::string fallback);

}  // namespace kestrova
