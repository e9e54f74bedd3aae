/*
 * Turns a course into a flat item of display values and draws a card from it. courseCardItem does
 * the lookups, the formatting and the comparison with the present moment; courseCard reads only
 * the item. The item carries a pointer to the caller's open function, so that function has to
 * outlive the item and the click handlers made from it.
 */
#include "frontend/widgets/CourseCard.h"

#include <algorithm>
#include <cstdio>

#include "frontend/format/Amount.h"
#include "frontend/widgets/CardPreview.h"
#include "frontend/widgets/CoursePicture.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

// The first `count` characters of UTF-8 text (continuation bytes do not count).
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx. With count 2, "aéb" is cut at index 3, before the
    // 'b', because the second byte of 'é' is not counted; the result is "aé".
    bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && seen++ == count) return text.substr(0, i);
  }
  return text;
}

std::string oneDecimal(double value) {
  char buffer[32];
  // Keeps one digit even for whole values: 5 gives "5.0" and 4.66 gives "4.7".
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

}  // namespace

CourseCardItem courseCardItem(const CourseRecord& course,
                              const std::vector<EnrolledCourse>& myCourses, format::Instant now,
                              const OpenCourse& open) {
  CourseCardItem item;
  item.id = course.id;
  item.title = course.title.value_or("");
  item.image = course.thumbnail_url.value_or("");
  // A missing address and an empty one both end up here, so the item's image is not left blank for
  // want of a thumbnail.
  if (item.image.empty()) item.image = placeholderCoursePicture(600);
  // A missing price counts as 0 and therefore as free, which changes both the tag and the button's
  // wording.
  const double price = course.price.value_or(0);
  item.free = price == 0;
  item.priceTag = item.free ? "Free" : "₹" + format::formatAmount(price);
  item.rating = oneDecimal(course.rating);
  item.reviews = "(" + std::to_string(course.reviewsCount) + " reviews)";
  item.preview = firstCharacters(cardPreview(course.description.value_or("")), 100);
  auto mine = std::find_if(myCourses.begin(), myCourses.end(),
                           [&](const EnrolledCourse& c) { return c.id == course.id; });
  if (mine != myCourses.end()) {
    auto expiry = format::parseInstant(mine->enrollment.expiry_date.value_or(""));
    // An expiry that is missing or does not parse leaves the student enrolled. The comparison is
    // strict, so an expiry equal to `now` has not passed yet.
    item.access = expiry && *expiry < now ? CourseCardItem::Access::Expired
                                          : CourseCardItem::Access::Enrolled;
  }
  item.open = &open;
  return item;
}

Element courseCard(const CourseCardItem& item) {
  using Access = CourseCardItem::Access;
  auto open = openAction(item.open, item.id);
  auto picture =
      div()
          .cls("cc-picture")
          .add(component<CoursePicture>(item.image), span().cls("cc-price").text(item.priceTag));
  if (item.access != Access::None) {
    const bool expired = item.access == Access::Expired;
    picture.add(span()
                    .cls("cc-badge")
                    .cls(expired ? "expired" : "enrolled")
                    .text(expired ? "EXPIRED" : "ENROLLED"));
  }
  auto action = button().cls("cc-button").onClick(open);
  switch (item.access) {
    case Access::Expired:
      action.cls("renew").text("Renew Access");
      break;
    case Access::Enrolled:
      action.cls("continue").text("Continue Learning");
      break;
    case Access::None:
      action.text(item.free ? "Enroll Now" : "Buy Now");
      break;
  }
  return el("article")
      .cls("course-card")
      .onClick(open)
      .add(std::move(picture),
           div().cls("cc-body").add(
               h3().cls("cc-title").text(item.title),
               div()
                   .cls("cc-rating")
                   .add(filledIcon(Icon::Star, 15), span().cls("cc-rating-value").text(item.rating),
                        span().cls("cc-reviews").text(item.reviews)),
               p().cls("cc-preview").text(item.preview), std::move(action)));
}

}  // namespace kestrova
