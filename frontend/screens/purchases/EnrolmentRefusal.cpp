#include "frontend/screens/purchases/EnrolmentRefusal.h"

#include "frontend/backend/TransportFailure.h"

namespace kestrova::checkout {

std::string freeEnrolmentFailure(const Error& error, std::optional<bool> enrolmentClosed,
                                 bool withCoupon) {
  // Already in plain words: the connection, not the service, failed.
  if (isTransportFailure(error)) return error.message;
  if (!isRefusal(error)) return "Enrollment failed. Please try again.";
  if (enrolmentClosed.value_or(false))
    return "Sorry, enrollment for this course is currently closed.";
  // The service lets a student enrol at no charge only in a free course, or
  // with a valid coupon that takes the whole price.
  if (withCoupon) return "Invalid or expired coupon code";
  return "This course is no longer available for free enrollment.";
}

}  // namespace kestrova::checkout
