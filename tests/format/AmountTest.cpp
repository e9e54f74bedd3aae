/*
 * Pins the text formatAmount gives a double: two decimals, the last three whole digits as one
 * group and pairs before them, so 150000 reads 1,50,000.00, and words for NaN and the infinities.
 */
#include "frontend/format/Amount.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kestrova::format {
namespace {

struct AmountCase {
  double value;
  const char* text;
};

TEST(FormatAmount, GroupsDigitsTheIndianWayWithTwoDecimals) {
  // A negative that rounds to zero loses its sign, so -0.001 gives 0.00, and a carry can open a
  // new group, as 999.995 does in 1,000.00.
  const AmountCase cases[] = {
      {0, "0.00"},
      {5, "5.00"},
      {999, "999.00"},
      {1499, "1,499.00"},
      {99999, "99,999.00"},
      {150000, "1,50,000.00"},
      {1000000, "10,00,000.00"},
      {12345678.9, "1,23,45,678.90"},
      {123456789012.0, "1,23,45,67,89,012.00"},
      {0.5, "0.50"},
      {2.999, "3.00"},
      {999.995, "1,000.00"},
      {1.005, "1.01"},  // rounds the decimal that was written, not its binary neighbour
      {1.004, "1.00"},
      {-1499.5, "-1,499.50"},
      {-0.001, "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatAmount(c.value), c.text) << c.value;
}

TEST(FormatAmount, ReturnsTheOrdinaryTextOfWhatCannotBeFormatted) {
  EXPECT_EQ(formatAmount(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(formatAmount(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(formatAmount(-std::numeric_limits<double>::infinity()), "-Infinity");
}

}  // namespace
}  // namespace kestrova::format
