#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// A legal text: numbered sections of one paragraph each under a date line.
struct LegalDocument {
  std::string title;                                          // the page header's
  std::string heading;                                        // above the text
  std::string updated;                                        // "Last updated: ..."
  std::vector<std::pair<std::string, std::string>> sections;  // heading line, paragraph

  // The whole text as it is shown, line breaks and blank lines included.
  std::string text() const;
};

const LegalDocument& privacyPolicy();
const LegalDocument& termsOfService();

// Shows one legal document as a single block whose line breaks are kept.
class LegalScreen : public Component {
 public:
  LegalScreen(AppContext app, const LegalDocument* document);
  void update(AppContext app, const LegalDocument* document);
  Element render() override;

 private:
  AppContext app_;
  const LegalDocument* document_;
};

}  // namespace kestrova
