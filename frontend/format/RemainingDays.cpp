/*
 * Divides the millisecond gap between two instants into days; a gap of 86,400,001 gives 2 days,
 * and one of -86,400,000 gives -1, which is expired.
 */
#include "frontend/format/RemainingDays.h"

namespace kestrova::format {

RemainingDays remainingDays(Instant expiry, Instant now) {
  constexpr long long kDay = 86'400'000;
  const long long left = (expiry - now).count();
  // Division rounding towards positive infinity.
  const long long days = left / kDay + (left % kDay > 0 ? 1 : 0);
  if (days < 0) return {days, true, "Expired"};
  return {days, false, std::to_string(days) + " days left"};
}

}  // namespace kestrova::format
