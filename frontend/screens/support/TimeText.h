#pragma once

#include <string>

#include "frontend/format/Instant.h"

namespace kestrova {

// How long ago `created` was, as the notification cards say it: "Just now"
// under a minute (a time in the future too), then minutes, hours, days and,
// from 30 days on, months of 30 days ("1mo ago").
std::string relativeTime(format::Instant created, format::Instant now);

// The local time of day, hours and minutes with two digits each ("09:05").
std::string clockTime(format::Instant at);

}  // namespace kestrova
