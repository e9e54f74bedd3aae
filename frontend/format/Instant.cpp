/*
 * Converts between timestamp text and UTC milliseconds. parseInstant() moves one index through the
 * text with digits() and literal(), and may finish successfully after the date or after the time.
 * Any text left over makes the whole timestamp invalid.
 */
#include "frontend/format/Instant.h"

#include <cstdio>

namespace kestrova::format {

namespace {

using namespace std::chrono;

// Reads exactly `count` digits at s[i]; advances i.
bool digits(std::string_view s, std::size_t& i, int count, int& value) {
  value = 0;
  for (int k = 0; k < count; ++k, ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// Moves the index only on a match, so it serves for required and optional separators alike.
bool literal(std::string_view s, std::size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

}  // namespace

Instant nowInstant() {
  return time_point_cast<milliseconds>(system_clock::now());
}

std::optional<Instant> parseInstant(std::string_view s) {
  std::size_t i = 0;
  int y = 0, mo = 0, d = 0;
  if (!digits(s, i, 4, y) || !literal(s, i, '-') || !digits(s, i, 2, mo) || !literal(s, i, '-') ||
      !digits(s, i, 2, d)) {
    return std::nullopt;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  // Rejects days the calendar lacks, such as 30 February.
  if (!date.ok()) return std::nullopt;
  Instant instant{sys_days{date}};
  if (i == s.size()) return instant;

  if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
  ++i;
  int h = 0, mi = 0, sec = 0;
  if (!digits(s, i, 2, h) || !literal(s, i, ':') || !digits(s, i, 2, mi)) return std::nullopt;
  if (literal(s, i, ':') && !digits(s, i, 2, sec)) return std::nullopt;
  // 24:00 is accepted only as the exact end of the day and becomes midnight of the next. A 60th
  // second rolls over too: 23:59:60 also gives the next midnight.
  if (h > 24 || mi > 59 || sec > 60 || (h == 24 && (mi > 0 || sec > 0))) return std::nullopt;
  int millis = 0;
  if (literal(s, i, '.') || literal(s, i, ',')) {
    // The scale runs 100, 10, 1, then 0, so further digits are read but add nothing: ".1239" gives
    // 100 + 20 + 3 = 123 ms.
    int scale = 100, seen = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++seen) {
      millis += (s[i] - '0') * scale;
      scale /= 10;
    }
    if (seen == 0) return std::nullopt;
  }
  instant += hours{h} + minutes{mi} + seconds{sec} + milliseconds{millis};

  if (i == s.size()) return instant;
  if (s[i] == 'Z' || s[i] == 'z') return i + 1 == s.size() ? std::optional(instant) : std::nullopt;
  if (s[i] != '+' && s[i] != '-') return std::nullopt;
  const bool ahead = s[i++] == '+';
  int oh = 0, om = 0;
  if (!digits(s, i, 2, oh)) return std::nullopt;
  if (i < s.size()) {
    // The colon may be missing, but once anything follows the hours, two minute digits are
    // required.
    literal(s, i, ':');
    if (!digits(s, i, 2, om)) return std::nullopt;
  }
  if (i != s.size() || oh > 23 || om > 59) return std::nullopt;
  const minutes offset = hours{oh} + minutes{om};
  // A zone ahead of UTC is subtracted: 10:00+05:30 is 04:30 UTC.
  return ahead ? instant - offset : instant + offset;
}

std::string formatInstant(Instant instant) {
  // Rounding down, not towards zero, keeps the time of day non-negative before 1970: one
  // millisecond before the epoch prints as 1969-12-31T23:59:59.999Z.
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{instant - day};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return buffer;
}

}  // namespace kestrova::format
