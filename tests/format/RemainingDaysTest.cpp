/*
 * Pins how the distance from now to an end time becomes a day count, an expiry flag and a label,
 * measured from one fixed instant so results don't depend on the clock.
 */
#include "frontend/format/RemainingDays.h"

#include <gtest/gtest.h>

namespace kestrova::format {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(RemainingDays, RoundsUpAndExpiresOnlyADayAfterTheEnd) {
  const Instant now = *parseInstant("2026-03-05T12:00:00.000Z");
  const struct {
    // Days are offset / 24 h rounded up: 36 h gives 2, -1 h gives 0, -25 h gives -1.
    milliseconds offset;
    long long days;
    bool expired;
    const char* label;
  } cases[] = {
      {hours(36), 2, false, "2 days left"},       {hours(24), 1, false, "1 days left"},
      {hours(1), 1, false, "1 days left"},        {milliseconds(1), 1, false, "1 days left"},
      {milliseconds(0), 0, false, "0 days left"}, {hours(-1), 0, false, "0 days left"},
      {hours(-24), -1, true, "Expired"},          {hours(-25), -1, true, "Expired"},
      {hours(-49), -2, true, "Expired"},
  };
  for (const auto& c : cases) {
    const RemainingDays r = remainingDays(now + c.offset, now);
    EXPECT_EQ(r.days, c.days) << c.offset.count();
    EXPECT_EQ(r.expired, c.expired) << c.offset.count();
    EXPECT_EQ(r.label, c.label) << c.offset.count();
  }
}

}  // namespace
}  // namespace kestrova::format
