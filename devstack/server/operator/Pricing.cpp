#include "Pricing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace devstack {

double round2(double rupees) {
  // The machine epsilon nudges values such as 1.005, stored just below their
  // decimal text, over the half so they round up as a person expects.
  double cents = std::floor((rupees + 2.220446049250313e-16) * 100 + 0.5);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", cents / 100);
  return std::strtod(text, nullptr);
}

CheckoutAmounts checkoutAmounts(double price, std::optional<double> discountPercentage) {
  CheckoutAmounts amounts;
  amounts.discountedPrice = discountPercentage
                                ? round2(std::max(0.0, price - price * *discountPercentage / 100))
                                : round2(price);
  amounts.platformFee = round2(amounts.discountedPrice * 0.02);
  amounts.total = round2(amounts.discountedPrice + amounts.platformFee);
  return amounts;
}

std::int64_t toPaise(double rupees) {
  return std::llround(rupees * 100);
}

}  // namespace devstack
