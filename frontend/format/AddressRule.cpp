/*
 * Decides from the text before the first colon whether an address may stay, and returns either the
 * caller's own view or an empty one.
 */
#include "frontend/format/AddressRule.h"

#include <array>
#include <cctype>

namespace kestrova::format {

namespace {

// Only a is lower-cased, so b has to be in lower case already.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

bool isAllowedAddress(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view scheme = address.substr(0, colon);
  // The colon is part of a path here, as in notes/a:b, and not the end of a scheme.
  if (scheme.find_first_of("/?#") != std::string_view::npos) return true;
  static constexpr std::array<std::string_view, 6> allowed = {"http", "https",  "irc",
                                                              "ircs", "mailto", "xmpp"};
  for (std::string_view name : allowed) {
    if (equalsIgnoringCase(scheme, name)) return true;
  }
  return false;
}

}  // namespace

std::string_view filterAddress(std::string_view address) {
  return isAllowedAddress(address) ? address : std::string_view();
}

}  // namespace kestrova::format
