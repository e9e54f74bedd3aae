/*
 * Breaks an instant into calendar fields in the computer's time zone and words them in several
 * date and time styles. Every function that takes an instant goes through localTm(). Only
 * shortLocalDate() consults the locale; the other texts use fixed English names and layouts, so
 * they read the same on every computer.
 */
#include "frontend/format/LocalDate.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdio>
#include <ctime>

namespace kestrova::format {
namespace {

// Rounds down to the second, so an instant with a fraction before 1970 stays in the second it
// belongs to.
std::tm localTm(Instant instant) {
  std::time_t seconds =
      std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm tm{};
  ::localtime_r(&seconds, &tm);
  return tm;
}

// The locale's numeric date pattern with the year widened to four digits;
// a pattern that spells out names falls back to day/month/year.
std::string numericDatePattern() {
  // Worked out once, on the first call; a later change to the locale settings has no effect until
  // the program restarts.
  static const std::string pattern = [] {
    locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    // Copied into a string because the locale that owns the text is freed on the next line.
    std::string format = locale ? ::nl_langinfo_l(D_FMT, locale) : "%d/%m/%Y";
    if (locale) ::freelocale(locale);
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
      if (format[i] != '%' || i + 1 == format.size()) {
        out += format[i];
        continue;
      }
      // Steps over "%" and rewrites the letter after it, while separators are copied: "%d.%m.%y"
      // becomes "%d.%m.%Y".
      char directive = format[++i];
      switch (directive) {
        case 'y':
        case 'Y':
          out += "%Y";
          break;
        case 'd':
        case 'e':
          out += "%d";
          break;
        case 'm':
          out += "%m";
          break;
        case 'D':
          out += "%m/%d/%Y";
          break;
        case 'F':
          out += "%Y-%m-%d";
          break;
        // One unknown directive discards the whole pattern. A flag, as in "%-d", ends up here too,
        // since only a single character is examined.
        default:
          return std::string("%d/%m/%Y");
      }
    }
    return out;
  }();
  return pattern;
}

}  // namespace

LocalDay localDay(Instant instant) {
  auto tm = localTm(instant);
  // The C library counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

int localHour(Instant instant) {
  return localTm(instant).tm_hour;
}

std::string shortLocalDate(Instant instant) {
  auto tm = localTm(instant);
  char buffer[64];
  auto length = std::strftime(buffer, sizeof buffer, numericDatePattern().c_str(), &tm);
  return std::string(buffer, length);
}

std::string weekdayShortName(int weekday) {
  static constexpr std::array<const char*, 7> kNames{"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
  // The double remainder brings any number into 0 to 6, negatives included: -1 gives 6, "Sat", and
  // 7 gives 0, "Sun".
  return kNames[static_cast<std::size_t>(((weekday % 7) + 7) % 7)];
}

std::string indianDayAndTime(Instant instant) {
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar",  "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
  auto tm = localTm(instant);
  // Hours 0 and 12 both show as 12, told apart by the suffix: 0:05 is "12:05 am", 12:05 is "12:05
  // pm" and 15:05 is "3:05 pm".
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char minutes[3];
  std::snprintf(minutes, sizeof minutes, "%02d", tm.tm_min);
  return std::to_string(tm.tm_mday) + " " + kMonths[static_cast<std::size_t>(tm.tm_mon)] + ", " +
         std::to_string(hour) + ":" + minutes + (tm.tm_hour < 12 ? " am" : " pm");
}

std::string longDateEnGb(Instant instant) {
  static constexpr std::array<const char*, 12> kMonths{
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  auto tm = localTm(instant);
  char day[4];
  std::snprintf(day, sizeof day, "%02d", tm.tm_mday);
  return std::string(day) + " " + kMonths[static_cast<std::size_t>(tm.tm_mon)] + " " +
         std::to_string(tm.tm_year + 1900);
}

std::string localTime(Instant instant) {
  auto tm = localTm(instant);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return text;
}

}  // namespace kestrova::format
