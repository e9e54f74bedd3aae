/*
 * Parses a timestamp with parseInstant(), shifts it to the local time zone and prints it with the
 * system locale's own date and time patterns.
 */
#include "frontend/format/LocalTime.h"

#include <locale.h>
#include <time.h>

#include "frontend/format/Instant.h"

namespace kestrova::format {
namespace {

// Gives an empty text if parsing or the zone conversion fails, or if the result does not fit the
// buffer, where strftime returns 0.
std::string localText(std::string_view timestamp, const char* pattern) {
  const auto instant = parseInstant(timestamp);
  if (!instant) return {};
  const time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(*instant));
  tm local{};
  if (!localtime_r(&seconds, &local)) return {};
  // The system's conventions, whatever locale the process itself runs in.
  static const locale_t system = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  char text[128];
  // Without a system locale, the process's current one decides the form.
  const std::size_t length = system ? strftime_l(text, sizeof text, pattern, &local, system)
                                    : strftime(text, sizeof text, pattern, &local);
  return std::string(text, length);
}

}  // namespace

std::string localDateTimeText(std::string_view timestamp) {
  return localText(timestamp, "%x %X");
}

std::string localDateText(std::string_view timestamp) {
  return localText(timestamp, "%x");
}

}  // namespace kestrova::format
