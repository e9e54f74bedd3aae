#pragma once

#include <string>

#include "frontend/format/Instant.h"

namespace kestrova::format {

struct RemainingDays {
  long long days = 0;  // whole days left, rounded up; negative once expired
  bool expired = false;
  std::string label;  // "Expired" or "{days} days left"
};

// Days left on an enrolment that ends at `expiry`. Rounding up means an
// expiry that passed less than a day ago still gives 0 days and counts as
// not expired; only a full day later is the enrolment "Expired".
RemainingDays remainingDays(Instant expiry, Instant now = nowInstant());

}  // namespace kestrova::format
