/*
 * Lays out one course card from a MyCourseItem whose percentage, expiry and labels are already
 * worked out, so this code just picks texts and classes. isExpired drives the whole look at once:
 * badge, pill, lock layer, card class and button label.
 */
#include "frontend/screens/catalog/MyCourseCard.h"

#include "frontend/screens/catalog/CatalogParts.h"
#include "frontend/widgets/CoursePicture.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

Element myCourseCard(const MyCourseItem& item) {
  // Card and button share this action. It reaches MyCoursesScreen::open, which decides between
  // opening the course and asking for renewal.
  auto open = openAction(item.open, item.id);
  auto picture = div()
                     .cls("mc-picture")
                     .add(component<CoursePicture>(item.image), div().cls("mc-veil"),
                          span()
                              .cls("mc-badge")
                              .cls("expired", item.isExpired)
                              .text(item.isExpired ? "EXPIRED" : item.category),
                          accessPill("mc-pill", item.isExpired, item.expiryInfo));
  // Has to come before the picture is moved into the card below.
  if (item.isExpired) picture.add(lockLayer("EXPIRED"));
  // One string feeds the visible text, aria-valuenow and the bar's width, so the three agree: 67
  // gives "67% Complete" and a width of "67%".
  const auto percent = std::to_string(item.percentage);
  return el("article")
      .cls("mc-card")
      .cls("expired", item.isExpired)
      .onClick(open)
      .add(std::move(picture),
           div().cls("mc-body").add(
               span().cls("mc-category").text(item.category), h3().cls("mc-title").text(item.title),
               div().cls("mc-meta").add(
                   span().add(icon(Icon::BookOpen, 14),
                              span().text(item.duration + " • " + std::to_string(item.totalCount) +
                                          " Lessons")),
                   span().add(icon(Icon::User, 14), span().text("Enrolled"))),
               div().cls("mc-progress-text").text(percent + "% Complete"),
               div()
                   .cls("mc-progress")
                   .attr("role", "progressbar")
                   .attr("aria-label", item.title + " progress")
                   .attr("aria-valuenow", percent)
                   .attr("aria-valuemin", "0")
                   .attr("aria-valuemax", "100")
                   .add(div().cls("mc-progress-fill").style("width", percent + "%")),
               button()
                   .cls("mc-button")
                   .cls("renew", item.isExpired)
                   .onClick(open)
                   .text(item.isExpired ? "Renew Access" : "Resume Learning")));
}

}  // namespace kestrova
