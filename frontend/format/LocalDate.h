#pragma once

#include <string>

#include "frontend/format/Instant.h"

namespace kestrova::format {

// A calendar day in the computer's time zone.
struct LocalDay {
  int year = 0, month = 0, day = 0;
  int weekday = 0;  // 0 = Sunday
  bool operator==(const LocalDay&) const = default;
};

LocalDay localDay(Instant instant);
int localHour(Instant instant);

// The date in the short numeric form of the computer's language and region
// settings ("15/12/2026", "12/15/2026", "2026-12-15"), with a four-digit year.
std::string shortLocalDate(Instant instant);

// "Sun" ... "Sat".
std::string weekdayShortName(int weekday);

// Day, abbreviated month and a 12-hour time in the local zone, as Indian
// English writes them: "5 Mar, 4:30 pm".
std::string indianDayAndTime(Instant instant);

// The British long form with a two-digit day, "05 March 2026", whatever the
// computer's language.
std::string longDateEnGb(Instant instant);

// Hours and minutes in the local zone, two digits each: "09:05".
std::string localTime(Instant instant);

}  // namespace kestrova::format
