#pragma once

#include <optional>
#include <string>

#include "frontend/runtime/Result.h"

namespace kestrova::checkout {

// What the student is told when a free enrolment was not recorded. The
// service's own text (a database rule's wording) is for the log only.
// A refusal says no more than "not allowed", so the course is read again to
// tell why: `enrolmentClosed` is what that read found (none when it failed),
// and `withCoupon` whether a coupon brought the total to nothing.
std::string freeEnrolmentFailure(const Error& error, std::optional<bool> enrolmentClosed,
                                 bool withCoupon);

}  // namespace kestrova::checkout
