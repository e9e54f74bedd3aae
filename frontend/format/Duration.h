#pragma once

#include <optional>
#include <string>

namespace kestrova::format {

// A course or chapter length in seconds as hours and minutes ("1h 5m",
// "2m"); leftover seconds are dropped, and nothing, zero or a negative
// length gives "0m".
std::string durationText(std::optional<double> seconds);

// Time spent learning, in seconds: "59s" below a minute, "12m" below an
// hour, then "1h" or "1h 1m"; nothing, zero or a negative time gives "0m".
std::string watchTimeText(std::optional<double> seconds);

}  // namespace kestrova::format
