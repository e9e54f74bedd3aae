/*
 * Works out the order figures and the wording of the access period for a purchase. Amounts go
 * through one rounding function, and later figures are computed from earlier rounded ones, so the
 * total agrees with the price and fee as printed. The functions keep no state.
 */
#include "frontend/screens/purchases/Checkout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrova::checkout {

namespace {

bool lifetime(std::optional<long long> expiryDays) {
  return !expiryDays || *expiryDays == 0;
}

}  // namespace

double round2(double rupees) {
  const double cents = std::floor((rupees + 2.220446049250313e-16) * 100 + 0.5);
  // Read back from its two-decimal text, so the value is the nearest double
  // to what the screen prints.
  return std::strtod(decimalText(cents / 100).c_str(), nullptr);
}

std::string decimalText(double rupees) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", rupees);
  return text;
}

// A price of 999 with 10% off gives 899.10, a fee of 17.98 (from 17.982), a total of 917.08 and a
// saving of 99.90. A discount above 100% is held at a price of 0, so fee and total are 0 too.
Amounts amountsFor(double price, std::optional<double> discountPercentage) {
  Amounts amounts;
  amounts.discountedPrice = discountPercentage
                                ? round2(std::max(0.0, price - price * *discountPercentage / 100))
                                : round2(price);
  amounts.platformFee = round2(amounts.discountedPrice * 0.02);
  amounts.total = round2(amounts.discountedPrice + amounts.platformFee);
  amounts.saving = round2(price - amounts.discountedPrice);
  return amounts;
}

std::string accessPlanLabel(std::optional<long long> expiryDays) {
  // Must come first, because the switch below dereferences the period. Only exact matches get a
  // month or year name: 90 is "3-Month Access", 91 is "91-Day Access".
  if (lifetime(expiryDays)) return "Lifetime Access";
  switch (*expiryDays) {
    case 90:
      return "3-Month Access";
    case 180:
      return "6-Month Access";
    case 365:
      return "1-Year Access";
    default:
      return std::to_string(*expiryDays) + "-Day Access";
  }
}

std::string accessNote(std::optional<long long> expiryDays) {
  if (lifetime(expiryDays))
    return "* Lifetime access — no expiry. Learn at your own pace, forever.";
  return "* Access is valid for " + std::to_string(*expiryDays) +
         " days from the date of purchase. After expiry, re-enrollment is required.";
}

}  // namespace kestrova::checkout
