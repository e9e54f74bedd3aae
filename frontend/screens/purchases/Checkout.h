#pragma once

#include <optional>
#include <string>

namespace kestrova::checkout {

// Rounds a rupee amount half up at the second decimal. The machine epsilon
// added first carries values such as 1.005, held just below their decimal
// text, over the half, the way a person rounds the printed figure.
double round2(double rupees);

// The figures of the order summary, each rounded to paise.
struct Amounts {
  double discountedPrice = 0;
  double platformFee = 0;  // 2% of the discounted price
  double total = 0;
  double saving = 0;
};

// The figures for `price` with the applied offer's discount in percent, if any.
Amounts amountsFor(double price, std::optional<double> discountPercentage);

// The amount as the payment backend is told it: rupees with two decimals.
std::string decimalText(double rupees);

// What the purchase gives, from the course's access period in days (none or
// 0: lifetime): the badge ("Lifetime Access", "30-Day Access",
// "3-Month Access"...) and the note under the main button.
std::string accessPlanLabel(std::optional<long long> expiryDays);
std::string accessNote(std::optional<long long> expiryDays);

}  // namespace kestrova::checkout
