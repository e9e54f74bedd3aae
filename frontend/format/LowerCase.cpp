/*
 * Lowers ASCII capitals in a copy, one byte at a time.
 */
#include "frontend/format/LowerCase.h"

namespace kestrova::format {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 characters never fall in this range.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kestrova::format
