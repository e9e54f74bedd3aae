#pragma once

// How much a course costs at checkout: the price less the coupon's discount,
// plus the platform's 2% fee, each step rounded to paise exactly as the
// student's checkout screen rounds it, so the order and the screen agree.

#include <cstdint>
#include <optional>

namespace devstack {

// Rounds half up at the second decimal, the way the checkout screen does.
double round2(double rupees);

struct CheckoutAmounts {
  double discountedPrice = 0;
  double platformFee = 0;
  double total = 0;
};

CheckoutAmounts checkoutAmounts(double price, std::optional<double> discountPercentage);

// Rupees with two decimals to the smallest currency unit Razorpay counts in.
std::int64_t toPaise(double rupees);

}  // namespace devstack
