#include "frontend/format/Duration.h"

#include <cmath>

namespace kestrova::format {

namespace {

// Whole seconds, or nothing for a missing, non-numeric or non-positive value.
std::optional<long long> positiveSeconds(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
  // Far beyond any real duration; keeps the conversion defined.
  constexpr double kMax = 9.0e15;
  return static_cast<long long>(std::floor(std::min(*seconds, kMax)));
}

}  // namespace

std::string durationText(std::optional<double> seconds) {
  const auto t = positiveSeconds(seconds);
  if (!t) return "0m";
  const long long h = *t / 3600;
  const long long m = *t % 3600 / 60;
  if (h > 0) return std::to_string(h) + "h " + std::to_string(m) + "m";
  return std::to_string(m) + "m";
}

std::string watchTimeText(std::optional<double> seconds) {
  const auto t = positiveSeconds(seconds);
  if (!t) return "0m";
  if (*t < 60) return std::to_string(*t) + "s";
  if (*t < 3600) return std::to_string(*t / 60) + "m";
  const long long h = *t / 3600;
  const long long m = *t % 3600 / 60;
  return m > 0 ? std::to_string(h) + "h " + std::to_string(m) + "m" : std::to_string(h) + "h";
}

}  // namespace kestrova::format
