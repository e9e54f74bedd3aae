/*
 * Turns one CourseListItem into the large card of the course list. courseListCard resolves the
 * item's open action once and gives it to the article and to the button that bottom builds, so
 * both lead to the same place; picture adds the image with its overlays. The functions read the
 * item and keep no state, so what the card shows is settled when the item is built.
 */
#include "frontend/screens/catalog/CourseListCard.h"

#include "frontend/backend/SearchParams.h"
#include "frontend/backend/Settings.h"
#include "frontend/screens/catalog/CatalogParts.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/CoursePicture.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

// The name is form-encoded because it may hold characters that mean something in a query: left as
// it is, "A & B" would end the name parameter at the &.
std::string nameAvatarAddress(const std::string& name) {
  return Settings::current().NameAvatarServiceUrl + "?name=" + formEncode(name) +
         "&background=random";
}

Element picture(const CourseListItem& item) {
  auto frame = div()
                   .cls("lc-picture")
                   .add(component<CoursePicture>(item.image),
                        accessPill("lc-pill", item.isExpired, item.expiryInfo));
  if (item.isExpired) frame.add(lockLayer("Expired"));
  return std::move(frame).add(
      button()
          .cls("lc-heart")
          .cls("on", item.isEnrolled)
          .attr("aria-label", "Favourite")
          .attr("aria-pressed", item.isEnrolled ? "true" : "false")
          // Taken here so that it does not open the course.
          .onClick([] {})
          .add(item.isEnrolled ? filledIcon(Icon::Heart, 17) : icon(Icon::Heart, 17)));
}

// Enrolment is tested first, so price and closed enrolment matter just to students without the
// course. Renewing and continuing share one handler; CourseListScreen::open tells them apart by
// the item's isExpired.
Element bottom(const CourseListItem& item, const std::function<void()>& open) {
  if (item.isEnrolled) {
    return button()
        .cls("lc-bar")
        .cls(item.isExpired ? "renew" : "continue")
        .onClick(open)
        .text(item.isExpired ? "Renew Access" : "Continue Learning");
  }
  auto action = button().cls("lc-action").onClick(open);
  // A full course keeps its click handler, so the button still opens the course.
  if (item.isEnrollmentClosed) {
    action.cls("full").add(icon(Icon::Lock, 14), span().text("Full"));
  } else {
    // Compares with the exact text courseListItems writes for a price of 0, so the two must change
    // together.
    action.text(item.price == "Free" ? "Enroll" : "Buy");
  }
  return div().cls("lc-buy").add(div().add(span().cls("lc-price-caption").text("Price"),
                                           span().cls("lc-price").text(item.price)),
                                 std::move(action));
}

}  // namespace

Element courseListCard(const CourseListItem& item) {
  auto open = openAction(item.open, item.id);
  // The fallback subject is for display alone; item.subject stays empty, so the category test does
  // not see "Development".
  auto body = div().cls("lc-body").add(
      span().cls("lc-subject").text(item.subject.empty() ? "Development" : item.subject),
      h3().cls("lc-title").text(item.title));
  if (!item.preview.empty()) body.add(p().cls("lc-preview").text(item.preview));
  body.add(div()
               .cls("lc-stats")
               .add(span().add(icon(Icon::BookOpen, 14),
                               span().text(std::to_string(item.lessons) + " lessons")),
                    span().add(icon(Icon::Clock, 14), span().text(item.duration)),
                    span().add(icon(Icon::Users, 14),
                               span().text(std::to_string(item.enrolled) + " Students"))),
           div()
               .cls("lc-footer")
               .add(div()
                        .cls("lc-instructor")
                        .add(component<Avatar>(
                                 AvatarProps{.picture = item.instructorAvatar.empty()
                                                            ? nameAvatarAddress(item.instructor)
                                                            : item.instructorAvatar,
                                             .name = item.instructor,
                                             .size = 28}),
                             span().cls("lc-instructor-name").text(item.instructor)),
                    span().cls("lc-rating").add(filledIcon(Icon::Star, 14), span().text("4.5"))),
           bottom(item, open));
  return el("article")
      .cls("list-card")
      .cls("expired", item.isExpired)
      .onClick(open)
      .add(picture(item), std::move(body));
}

}  // namespace kestrova
