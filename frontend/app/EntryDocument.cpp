#include "frontend/app/EntryDocument.h"

#include "frontend/app/Theme.h"

namespace kestrova {

std::string entryDocument(std::string_view indexHtml, std::optional<bool> dark) {
  std::string document(indexHtml);
  // After the base style sheet, so the frame's rules win where both speak.
  if (auto head = document.find("</head>"); head != std::string::npos) {
    document.insert(head, "<style>" + themeVariables() +
                              "</style><link rel=\"stylesheet\" href=\"/assets/frame.css\" />");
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
