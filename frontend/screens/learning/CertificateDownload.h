#pragma once

#include <optional>
#include <string>

#include "frontend/certificate/Certificate.h"
#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// Making certificate PDFs from a screen: which certificate is being made
// (one at a time) and where the last one was saved.
class CertificateDownload {
 public:
  explicit CertificateDownload(AppContext app) : app_(app) {}

  // Read while rendering: the button of this certificate shows a spinner.
  bool isMaking(const std::string& certificateId) const;
  bool busy() const;

  // Draws the certificate, writes the PDF and saves it for the signed-in
  // student; a failure is logged and reported in a message box.
  Task<void> make(Ui& ui, certificate::CertificateItem item);

  // Where the last file went, with a way to open its folder; nothing until
  // a file has been saved.
  Element notice();

 private:
  AppContext app_;
  Field<std::optional<std::string>> making_{std::nullopt};
  Field<std::optional<certificate::SavedFile>> saved_{std::nullopt};
};

}  // namespace kestrova
