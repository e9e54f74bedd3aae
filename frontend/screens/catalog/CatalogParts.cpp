/*
 * Builds small pieces of the catalogue screens, each from its arguments alone. No state is kept
 * here: the search text lives with the caller, which gets changes through onInput and passes the
 * value back in at the next render.
 */
#include "frontend/screens/catalog/CatalogParts.h"

#include "frontend/widgets/Icon.h"

namespace kestrova {

Element catalogSearch(const std::string& placeholder, const std::string& value,
                      std::function<void(const std::string&)> onInput,
                      std::function<void()> onClear) {
  // The placeholder without its trailing dots names the field.
  auto name = placeholder.substr(0, placeholder.find_last_not_of('.') + 1);
  auto field = div()
                   .cls("catalog-search")
                   .add(icon(Icon::Search, 18), input("search")
                                                    .attr("placeholder", placeholder)
                                                    .attr("aria-label", std::move(name))
                                                    .value(value)
                                                    .onInput(std::move(onInput)));
  // Tested before onClear is moved into the button; an empty function or an empty value leaves the
  // button out.
  if (onClear && !value.empty()) {
    field.add(button()
                  .cls("catalog-search-clear")
                  .attr("aria-label", "Clear search")
                  .onClick(std::move(onClear))
                  .add(icon(Icon::X, 16)));
  }
  return field;
}

Element accessPill(std::string_view cls, bool expired, const std::string& expiryInfo) {
  // Expired is tested first and wins over the text. The lifetime match is exact, so "Lifetime
  // access" with a small a gets "limited".
  const char* tone = expired ? "expired" : expiryInfo == "Lifetime Access" ? "lifetime" : "limited";
  return span().cls(cls).cls(tone).add(icon(Icon::Clock, 13), span().text(expiryInfo));
}

Element lockLayer(std::string word) {
  return div().cls("lc-lock").add(icon(Icon::Lock, 28), span().text(std::move(word)));
}

Element coursesSpinner() {
  return div()
      .cls("catalog-spinner")
      .attr("role", "status")
      .attr("aria-label", "Loading courses")
      .add(div().cls("spinner"));
}

}  // namespace kestrova
