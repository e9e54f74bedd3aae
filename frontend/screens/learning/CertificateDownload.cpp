/*
 * Runs one certificate PDF at a time and remembers where the last one went. make() marks the
 * certificate in making_, waits for the file and then fills saved_; isMaking() and busy() read the
 * first field, notice() the second. Dismissing the notice only clears saved_, not the file.
 */
#include "frontend/screens/learning/CertificateDownload.h"

#include <cstdio>

#include "frontend/runtime/Ui.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

bool CertificateDownload::isMaking(const std::string& certificateId) const {
  return making_() == certificateId;
}

bool CertificateDownload::busy() const {
  return making_().has_value();
}

Task<void> CertificateDownload::make(Ui& ui, certificate::CertificateItem item) {
  // A call made while another is running ends without effect. No wait lies between this test and
  // the set below, so two calls cannot both get through on one thread.
  if (making_.peek()) co_return;
  making_.set(item.id);
  const auto& user = app_.session.user.peek();
  std::optional<std::string> name = user ? user->name : std::nullopt;
  auto saved = co_await certificate::makeCertificatePdf(app_.backend.http(), item, name);
  // Cleared before the result is looked at, so a failure frees the buttons too, even while the
  // message box is still open.
  making_.set(std::nullopt);
  if (!saved) {
    std::fprintf(stderr, "Error generating PDF: %s\n", saved.error().message.c_str());
    co_await ui.alert("Failed to generate PDF certificate.");
    co_return;
  }
  // Reached only on success: after a failure the notice of an earlier file stays.
  saved_.set(saved.value());
}

Element CertificateDownload::notice() {
  const auto& saved = saved_();
  if (!saved) return nothing();
  auto fileName = saved->path.filename().string();
  // The button's handler takes its own copy of the folder, so it does not depend on saved_ staying
  // as it is.
  auto folder = saved->path.parent_path();
  std::string text = saved->inHomeFolder
                         ? "Your downloads folder could not be written, so " + fileName +
                               " was saved in your home folder, " + folder.string() + "."
                         : "Saved " + fileName + " to " + folder.string() + ".";
  return div()
      .cls("cert-saved")
      .cls("cert-saved-warn", saved->inHomeFolder)
      .attr("role", "status")
      .add(icon(saved->inHomeFolder ? Icon::CircleAlert : Icon::CircleCheck, 18),
           span().cls("cert-saved-text").text(text),
           button().cls("cert-saved-open").text("Open folder").onClick([folder] {
             certificate::openFolder(folder);
           }),
           button()
               .cls("icon-button cert-saved-close")
               .attr("aria-label", "Dismiss")
               .onClick([this] { saved_.set(std::nullopt); })
               .add(icon(Icon::X, 16)));
}

}  // namespace kestrova
