#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/certificate/Certificate.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/screens/learning/CertificateDownload.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The certificates the student has been issued, each of which can be saved
// as a PDF.
class CertificatesScreen : public Component {
 public:
  explicit CertificatesScreen(AppContext app);
  Element render() override;
  void mounted() override;

 private:
  Element list();
  Element row(const certificate::CertificateItem& item);
  Task<void> load(std::string studentId);

  AppContext app_;
  Field<std::vector<certificate::CertificateItem>> items_{{}};
  Field<bool> loading_{true};
  CertificateDownload download_{app_};
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
