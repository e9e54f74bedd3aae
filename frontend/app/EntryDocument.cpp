#include "frontend/app/EntryDocument.h"

#include "frontend/app/Theme.h"

namespace kestrova {

namespace {

// The style sheets of the frame and the screens, after the base sheet so
// their rules win where both speak.
constexpr std::string_view kStyleSheets[] = {
    "/assets/frame.css",
    "/assets/purchases.css",
    "/assets/profile.css",
};

}  // namespace

std::string entryDocument(std::string_view indexHtml, std::optional<bool> dark) {
  std::string document(indexHtml);
  if (auto head = document.find("</head>"); head != std::string::npos) {
    std::string styles = "<style>" + themeVariables() + "</style>";
    for (auto sheet : kStyleSheets) {
      styles.append("<link rel=\"stylesheet\" href=\"").append(sheet).append("\" />");
    }
    document.insert(head, styles);
  }
  if (dark) {
    if (auto html = document.find("<html"); html != std::string::npos) {
      document.insert(html + 5,
                      *dark ? R"( class="dark" data-theme="dark")" : R"( data-theme="light")");
    }
  }
  return document;
}

}  // namespace kestrova
