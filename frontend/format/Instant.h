#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::format {

// A moment in UTC, to the millisecond: the precision the backend's
// timestamps are compared and written with.
using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

Instant nowInstant();

// Reads an ISO 8601 timestamp as the backend sends it: a date alone
// ("2026-03-05", midnight UTC) or a date and time with "T" or a blank between
// them, optional seconds and fraction (kept to the millisecond), and an
// optional zone ("Z", "+05:30", "-0800", "+05"); a time without a zone is
// taken as UTC. Nothing when the text is not such a timestamp.
std::optional<Instant> parseInstant(std::string_view text);

// The form the front end writes: YYYY-MM-DDTHH:MM:SS.sssZ.
std::string formatInstant(Instant instant);

}  // namespace kestrova::format
