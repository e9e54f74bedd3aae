#pragma once

// What the operator API reads and writes in the project's database. It works
// as the superuser: the caller has already been identified from their token,
// and the purchase row it writes is one no student may write for themselves.

#include <cstdint>
#include <optional>
#include <string>

#include "../ApiError.h"
#include "../Pg.h"

namespace devstack {

struct CourseForSale {
  std::string title;
  double price = 0;
};

struct Coupon {
  std::string code;
  double discountPercentage = 0;
};

struct PaidPurchase {
  std::string userId;
  std::string courseId;
  std::int64_t amountPaise = 0;
  std::optional<std::string> couponCode;
  std::string paymentId;
};

class PaymentRecords {
 public:
  explicit PaymentRecords(const std::string& conninfo) : pool_(conninfo, 4) {}

  // A course that may be bought now: it exists and is open for enrolment.
  ApiResult<CourseForSale> courseForSale(const std::string& courseId);

  // The active, unexpired offer with this code (trimmed, upper-cased) that is
  // valid for the course.
  ApiResult<Coupon> couponFor(const std::string& code, const std::string& courseId);

  // Writes the purchase once per payment: a payment already recorded gives
  // back the existing row's id and writes nothing.
  ApiResult<std::string> recordPaidPurchase(const PaidPurchase& purchase);

 private:
  PgPool pool_;
};

}  // namespace devstack
