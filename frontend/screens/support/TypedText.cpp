/*
 * Strips ASCII white space from both ends and returns an owned copy.
 */
#include "frontend/screens/support/TypedText.h"

#include <cctype>

namespace kestrova {

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = text.find_first_not_of(kSpace);
  // Empty or all-blank text ends here; going on, substr would throw for a start of npos.
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace kestrova
