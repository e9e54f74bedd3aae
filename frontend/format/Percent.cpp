/*
 * Writes the shortest decimal text that reads back as the same number, whatever the locale; NaN
 * and infinities give "0".
 */
#include "frontend/format/Percent.h"

#include <charconv>
#include <cmath>

namespace kestrova::format {

std::string percentText(double percent) {
  if (!std::isfinite(percent)) return "0";
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, percent);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

}  // namespace kestrova::format
