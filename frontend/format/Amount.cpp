#include "frontend/format/Amount.h"

#include <charconv>
#include <cmath>

namespace kestrova::format {

namespace {

// Rounds a plain decimal digit string (no sign, optional ".") to two
// decimals, halves away from zero, as the locale formatter does.
std::string roundToCents(std::string_view digits) {
  const std::size_t dot = digits.find('.');
  std::string whole(digits.substr(0, dot));
  std::string fraction = dot == std::string_view::npos ? "" : std::string(digits.substr(dot + 1));
  const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
  fraction.resize(2, '0');
  std::string all = whole + fraction;
  if (roundUp) {
    std::size_t i = all.size();
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    if (i == 0) {
      all.insert(all.begin(), '1');
    } else {
      ++all[i - 1];
    }
  }
  return all.substr(0, all.size() - 2) + "." + all.substr(all.size() - 2);
}

std::string groupIndian(std::string_view whole) {
  std::string out;
  const std::size_t n = whole.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t left = n - i;  // digits from here to the end
    if (i > 0 && (left == 3 || (left > 3 && (left - 3) % 2 == 0))) out.push_back(',');
    out.push_back(whole[i]);
  }
  return out;
}

}  // namespace

std::string formatAmount(double amount) {
  if (std::isnan(amount)) return "NaN";
  if (std::isinf(amount)) return amount > 0 ? "Infinity" : "-Infinity";
  // The shortest text that reads back as the same number, so 1.005 rounds
  // like the decimal the author typed, not like its binary neighbour.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(amount), std::chars_format::fixed);
  const std::string rounded = roundToCents(std::string_view(buffer, result.ptr - buffer));
  const std::size_t dot = rounded.find('.');
  std::string text = groupIndian(std::string_view(rounded).substr(0, dot)) + rounded.substr(dot);
  const bool zero = rounded.find_first_not_of("0.") == std::string::npos;
  return std::signbit(amount) && !zero ? "-" + text : text;
}

}  // namespace kestrova::format
