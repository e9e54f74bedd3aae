/*
 * Formats a byte count as short text in binary units.
 */
#include "frontend/downloads/ByteSize.h"

#include <cstdio>

namespace kestrova::downloads {

std::string byteSize(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Moving up at 1000 rather than 1024 avoids four-digit values: 1010 KB is shown as "0.99 MB".
  while (value >= 1000 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  const char* form = value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s";
  std::snprintf(text, sizeof text, form, value, units[unit]);
  return text;
}

}  // namespace kestrova::downloads
