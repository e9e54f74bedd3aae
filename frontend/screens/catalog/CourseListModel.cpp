/*
 * Works out what the course list shows from the store's records. courseListItems joins the
 * published courses with the student's own into flat items; courseCategories and categoryCounts
 * supply the categories and their numbers, and placeItems sorts and marks the items for the grid.
 * categoryCounts and placeItems share inCategory, so a count and the grid agree on what belongs to
 * a category. Items and placed items hold plain pointers, so the open action and the item list
 * must outlive them.
 */
#include "frontend/screens/catalog/CourseListModel.h"

#include <algorithm>
#include <cstdlib>

#include "frontend/format/Amount.h"
#include "frontend/format/Duration.h"
#include "frontend/format/LowerCase.h"
#include "frontend/format/RemainingDays.h"
#include "frontend/widgets/CardPreview.h"
#include "frontend/widgets/CoursePicture.h"

namespace kestrova {
namespace {

struct Expiry {
  std::string info;
  bool expired = false;
};

// An end date on the enrolment wins over the course's validity. With no enrolment, or one whose
// date does not parse, the course's expiry_days decide: 90 gives "90 days validity", while 0 or a
// missing value gives "Lifetime Access". Neither of those counts as expired.
Expiry expiryOf(const CourseRecord& course, const EnrolledCourse* mine, format::Instant now) {
  if (mine) {
    if (auto end = format::parseInstant(mine->enrollment.expiry_date.value_or(""))) {
      auto left = format::remainingDays(*end, now);
      return {left.label, left.expired};
    }
  }
  if (course.expiry_days.value_or(0) != 0) {
    return {std::to_string(*course.expiry_days) + " days validity", false};
  }
  return {"Lifetime Access", false};
}

// "Free" and "Premium" go by the price text; a subject keeps the courses whose
// subject contains it (so "Math" also keeps "Mathematics").
bool inCategory(const CourseListItem& item, std::string_view category) {
  if (category == "All") return true;
  if (category == "Free") return item.price == "Free";
  if (category == "Premium") return item.price != "Free";
  return item.subject.find(category) != std::string::npos;
}

// The price a price text sorts by: 0 for "Free", else the number formed by
// its digits and decimal point.
double sortPrice(std::string_view priceText) {
  if (priceText == "Free") return 0;
  std::string number;
  // Currency signs and grouping commas are dropped, so "₹1,499.50" becomes "1499.50" and sorts as
  // 1499.5. The bytes of "₹" lie outside the digit range and fall away one by one.
  for (char c : priceText) {
    if ((c >= '0' && c <= '9') || c == '.') number += c;
  }
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace

std::string orElse(const Text& text, std::string fallback) {
  return text && !text->empty() ? *text : std::move(fallback);
}

std::string chaptersDuration(const std::vector<Chapter>& chapters) {
  double seconds = 0;
  for (const auto& chapter : chapters) seconds += static_cast<double>(chapter.duration.value_or(0));
  return format::durationText(seconds);
}

std::vector<CourseListItem> courseListItems(const std::vector<CourseRecord>& courses,
                                            const std::vector<EnrolledCourse>& myCourses,
                                            format::Instant now, const OpenCourse& open) {
  std::vector<CourseListItem> items;
  items.reserve(courses.size());
  for (const auto& course : courses) {
    // Joined by id: a match makes the student count as enrolled and supplies the expiry date. The
    // first match is taken if an id occurs twice.
    auto mine = std::find_if(myCourses.begin(), myCourses.end(),
                             [&](const EnrolledCourse& c) { return c.id == course.id; });
    const EnrolledCourse* enrolment = mine == myCourses.end() ? nullptr : &*mine;
    CourseListItem item;
    item.id = course.id;
    item.title = course.title.value_or("");
    item.titleLower = format::lowerCase(item.title);
    item.subject = course.video_subject.value_or("");
    item.preview = cardPreview(course.description.value_or(""));
    const Text teacherName = course.teacher ? course.teacher->name : std::nullopt;
    // The name falls back in steps: instructor_name, then the teacher's name, then "Instructor".
    // orElse treats an empty text like a missing one, so a blank name moves on to the next step.
    item.instructor = orElse(course.instructor_name, orElse(teacherName, "Instructor"));
    item.instructorAvatar = course.teacher ? course.teacher->profile_image.value_or("") : "";
    item.duration = chaptersDuration(course.chapters);
    item.image = orElse(course.thumbnail_url, placeholderCoursePicture(1200));
    const double price = course.price.value_or(0);
    item.price = price == 0 ? "Free" : "₹" + format::formatAmount(price);
    item.priceValue = sortPrice(item.price);
    item.lessons = static_cast<int>(course.chapters.size());
    item.enrolled = course.purchases_count.value_or(0);
    item.isEnrolled = enrolment != nullptr;
    auto expiry = expiryOf(course, enrolment, now);
    item.expiryInfo = std::move(expiry.info);
    item.isExpired = expiry.expired;
    item.isEnrollmentClosed = course.is_enrollment_closed;
    // Stores the address, not a copy, so the caller's OpenCourse must live as long as the items.
    // Comparing two items compares this address too.
    item.open = &open;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::string> courseCategories(const std::vector<CourseRecord>& courses) {
  std::vector<std::string> categories{"All"};
  for (const auto& course : courses) {
    const auto& subject = course.video_subject;
    if (!subject || subject->empty()) continue;
    if (std::find(categories.begin() + 1, categories.end(), *subject) == categories.end()) {
      categories.push_back(*subject);
    }
  }
  // CourseListScreen::rebuildItems relies on these two being last and "All" being first.
  categories.insert(categories.end(), {"Free", "Premium"});
  return categories;
}

std::vector<int> categoryCounts(const std::vector<CourseListItem>& items,
                                const std::vector<std::string>& categories) {
  std::vector<int> counts;
  counts.reserve(categories.size());
  for (const auto& category : categories) {
    counts.push_back(
        static_cast<int>(std::count_if(items.begin(), items.end(), [&](const CourseListItem& i) {
          return inCategory(i, category);
        })));
  }
  return counts;
}

std::vector<PlacedItem> placeItems(const std::vector<CourseListItem>& items,
                                   std::string_view search, std::string_view category,
                                   std::string_view sort) {
  const auto needle = format::lowerCase(search);
  std::vector<PlacedItem> placed;
  placed.reserve(items.size());
  for (const auto& item : items) {
    // An empty search is found at position 0 of any title, so it hides nothing.
    placed.push_back(
        {&item, item.titleLower.find(needle) != std::string::npos && inCategory(item, category)});
  }
  auto by = [&](auto key, bool descending) {
    // Descending swaps the operands instead of reversing the result, so equal keys keep their
    // earlier order: enrolments 5, 9, 5 become 9, then the first 5, then the second.
    std::stable_sort(placed.begin(), placed.end(), [&](const PlacedItem& a, const PlacedItem& b) {
      return descending ? key(*b.item) < key(*a.item) : key(*a.item) < key(*b.item);
    });
  };
  // "Default" matches none of these tests, which leaves the items in the order they came.
  if (sort == "Popularity") by([](const CourseListItem& i) { return i.enrolled; }, true);
  auto price = [](const CourseListItem& i) { return i.priceValue; };
  if (sort == "Price: Low to High") by(price, false);
  if (sort == "Price: High to Low") by(price, true);
  return placed;
}

}  // namespace kestrova
