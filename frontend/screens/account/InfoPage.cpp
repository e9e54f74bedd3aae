/*
 * Holds what the information screens share: the page frame, the conversion of a written telephone
 * number to a tel: address, and a link whose click runs a callback instead of being followed.
 */
#include "frontend/screens/account/InfoPage.h"

#include <cctype>

#include "frontend/runtime/Component.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova::account {

Element infoPage(const AppContext& app, std::string title, Element content) {
  return div()
      .cls("info-page")
      .add(component<PageHeader>(app, HeaderOptions{.title = std::move(title), .showBack = true}),
           el("main").cls("info-column").add(std::move(content)));
}

std::string telephoneAddress(std::string_view number) {
  std::string out = "tel:";
  for (char c : number) {
    // A plus counts only while out is still the four characters "tel:", that is, before the first
    // digit. "+91 80000 00000" becomes "tel:+918000000000". The cast is needed because isdigit is
    // undefined for negative char values.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '+' && out.size() == 4)) out += c;
  }
  return out;
}

Element externalLink(std::string text, const std::string& address, std::function<void()> open) {
  return a(address)
      .cls("info-link")
      .on(
          "click", [open = std::move(open)](const Event&) { open(); }, /*preventDefault=*/true)
      .text(std::move(text));
}

}  // namespace kestrova::account
