/*
 * Lists a student's certificates and saves each as a PDF on request. Mounting starts load(), which
 * reads the figures, then the row and instructor of each course that has a certificate, and puts
 * the result in items_. list() chooses between spinner, empty note and rows from loading_ and
 * items_. A row's button passes its item to download_, whose state comes back as disabled buttons
 * and the saved notice.
 */
#include "frontend/screens/learning/CertificatesScreen.h"

#include <cstdio>

#include "frontend/screens/learning/CertificateReads.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {

CertificatesScreen::CertificatesScreen(AppContext app) : app_(app) {}

// Signing out leaves the signed-in screens, so a screen serves one student
// from mounting to unmounting; reading the list once is enough.
void CertificatesScreen::mounted() {
  auto reload = [this] {
    // With nobody signed in nothing is requested.
    if (const auto& user = app_.session.user.peek()) spawn(load(user->id));
  };
  reload();
  reconnected_ = app_.connectivity.onReconnected(reload);
}

Element CertificatesScreen::render() {
  return div()
      .cls("certs-screen")
      .add(component<PageHeader>(app_, HeaderOptions{.title = "My Certificates"}),
           div().cls("certs-body").add(download_.notice(), list()));
}

Element CertificatesScreen::list() {
  // Tested before the list is looked at, so an unfinished read is not shown as having no
  // certificates. During a reload the spinner takes the place of the rows.
  if (loading_()) {
    return div()
        .cls("pg-loading")
        .attr("role", "status")
        .attr("aria-label", "Loading")
        .add(div().cls("spinner"));
  }
  const auto& items = items_();
  if (items.empty()) {
    return div()
        .cls("certs-empty")
        .add(div().cls("certs-empty-icon").add(icon(Icon::Award, 48)),
             h3().text("No certificates yet"),
             p().text("Complete a course to earn your first certificate!"));
  }
  auto rows = div().cls("certs-list");
  for (const auto& item : items) rows.add(row(item));
  return rows;
}

Element CertificatesScreen::row(const certificate::CertificateItem& item) {
  bool making = download_.isMaking(item.id);
  // The handler holds a copy of the item, since a reload replaces items_ and would leave a
  // reference dangling.
  auto action = button()
                    .cls("btn-primary certs-download")
                    .attr("aria-label", "Download PDF for " + item.courseTitle)
                    .onClick([this, item] { spawn(download_.make(ui(), item)); });
  // While one PDF is being made the buttons of all rows are disabled, but only the row it belongs
  // to shows the spinner.
  if (making || download_.busy()) action.attr("disabled", "");
  return div()
      .key(item.id)
      .cls("certs-row")
      .add(div().cls("certs-badge").add(icon(Icon::Award, 24)),
           div()
               .cls("certs-info")
               .add(h3().cls("certs-title").text(item.courseTitle),
                    p().cls("certs-meta").text("Issued: " + item.issueDate),
                    p().cls("certs-meta")
                        .add(span().text("ID: "), span().cls("mono").text(item.certificateNumber))),
           std::move(action).add(making ? span().cls("spinner-small") : icon(Icon::Download, 18),
                                 span().text("Download PDF")));
}

Task<void> CertificatesScreen::load(std::string studentId) {
  loading_.set(true);
  auto figures = co_await studentAnalytics(app_.backend, studentId);
  // On failure items_ is left alone, so a failed reload brings back the rows shown before it.
  if (!figures) {
    std::fprintf(stderr, "Error fetching certificates: %s\n", figures.error().message.c_str());
    loading_.set(false);
    co_return;
  }
  std::vector<certificate::CertificateItem> items;
  for (const auto& entry : figures->course_progress) {
    if (!entry.has_certificate) continue;
    auto courseId = entry.course_id.value_or("");
    // One after the other: a student has few certificates, and each row
    // needs both answers before it can be shown.
    auto row = co_await readCertificateRow(app_.backend, studentId, courseId);
    auto course = co_await readCourseInstructor(app_.backend, courseId);
    // An entry lacking either answer is left out and the others are still shown.
    if (!row || !course) continue;
    items.push_back(
        certificateItem(row.value(), courseId, entry.course_title.value_or(""), &course.value()));
  }
  // Set before loading_ is cleared, so the list never leaves the spinner with old or empty items.
  items_.set(std::move(items));
  loading_.set(false);
}

}  // namespace kestrova
