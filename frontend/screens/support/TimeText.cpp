/*
 * Turns instants into short texts: an age given in its largest fitting whole unit, and a local
 * clock time.
 */
#include "frontend/screens/support/TimeText.h"

#include <cstdio>
#include <ctime>

namespace kestrova {

std::string relativeTime(format::Instant created, format::Instant now) {
  using std::chrono::floor;
  using std::chrono::seconds;
  // Each step divides whole numbers, so ages round down: 5400 s is 90 m, then "1h ago"; 59 days is
  // "1mo ago". Negative counts fall under the first test.
  auto s = floor<seconds>(now - created).count();
  if (s < 60) return "Just now";
  auto m = s / 60;
  if (m < 60) return std::to_string(m) + "m ago";
  auto h = m / 60;
  if (h < 24) return std::to_string(h) + "h ago";
  auto d = h / 24;
  if (d < 30) return std::to_string(d) + "d ago";
  return std::to_string(d / 30) + "mo ago";
}

std::string clockTime(format::Instant at) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

}  // namespace kestrova
