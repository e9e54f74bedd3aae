/*
 * Reads courses and coupons and writes paid purchases in Postgres. Each method borrows a
 * connection from the pool for its own length, so no transaction spans two calls: a course read by
 * one may have changed by the next. Outside values reach the SQL as numbered parameters. Results
 * come back as text cells, and whatever goes wrong becomes an ApiError whose status suits an HTTP
 * reply.
 */
#include "PaymentRecords.h"

#include <cstdlib>

namespace devstack {

namespace {

// Keeps what toApiError made of the failure but forces status 500, so a database fault is not
// answered as a mistake of the caller.
ApiError internal(const PgResult& result) {
  ApiError error = result.toApiError(false);
  error.status = 500;
  return error;
}

}  // namespace

// Only a course of the catalogue is sold: an unpublished one answers as an
// unknown one, as the free enrolment refuses it too.
ApiResult<CourseForSale> PaymentRecords::courseForSale(const std::string& courseId) {
  auto db = pool_.acquire();
  auto result = db->exec(
      "select title, coalesce(price, 0)::float8, coalesce(is_enrollment_closed, false) "
      "from public.courses where id = $1 and is_published",
      {courseId});
  // A failed query must be caught before rows() is looked at, or it could pass for an unknown
  // course.
  if (!result.ok()) return internal(result);
  if (result.rows() == 0) return ApiError{404, "", "Course not found"};
  // Postgres writes booleans as "t" or "f". The coalesce makes a null flag mean that enrolment is
  // open, as it makes a null price mean 0.
  if (result.get(0, 2) == "t") {
    return ApiError{400, "", "Sorry, enrollment for this course is currently closed."};
  }
  return CourseForSale{std::string(result.get(0, 0)),
                       std::strtod(std::string(result.get(0, 1)).c_str(), nullptr)};
}

// Only the typed code is normalised: " save10 " finds an offer stored as SAVE10, while an offer
// stored in lower case never matches.
ApiResult<Coupon> PaymentRecords::couponFor(const std::string& code, const std::string& courseId) {
  auto db = pool_.acquire();
  auto result = db->exec(
      "select o.code, coalesce(o.discount_percentage, 0)::float8, o.course_id, c.title "
      "from public.offers o left join public.courses c on c.id = o.course_id "
      "where o.code = upper(btrim($1)) and o.is_active and o.expiry_date > now()",
      {code});
  if (!result.ok()) return internal(result);
  if (result.rows() == 0) return ApiError{400, "", "Invalid or expired coupon code"};
  // Codes are not assumed unique: when two live offers share one, refusing is better than letting
  // row order choose the discount.
  if (result.rows() > 1) return ApiError{400, "", "Failed to verify coupon"};
  // An offer without a course_id holds for every course. The left join keeps an offer whose course
  // row is absent, and then the title is null and the message falls back to "another course".
  if (!result.isNull(0, 2) && result.get(0, 2) != courseId) {
    std::string title = result.isNull(0, 3) ? "another course" : std::string(result.get(0, 3));
    return ApiError{400, "", "This coupon is only valid for " + title};
  }
  return Coupon{std::string(result.get(0, 0)),
                std::strtod(std::string(result.get(0, 1)).c_str(), nullptr)};
}

// Selecting from courses inside the insert means an unknown course id inserts nothing. The numeric
// division is exact, so 49900 paise are stored as 499 rupees. A course whose expiry_days is null
// or 0 leaves expiry_date null.
ApiResult<std::string> PaymentRecords::recordPaidPurchase(const PaidPurchase& purchase) {
  auto db = pool_.acquire();
  // The unique (provider, provider_payment_id) index makes a replay, even one
  // racing the first request, insert nothing; it then finds the first row.
  auto inserted = db->exec(
      "insert into public.purchases (user_id, course_id, amount, status, provider, "
      "payment_method, provider_payment_id, coupon_code, expiry_date, subscription_status) "
      "select $1, c.id, $3::numeric / 100, 'success', 'razorpay', 'razorpay', $4, $5, "
      "case when coalesce(c.expiry_days, 0) > 0 "
      "then now() + c.expiry_days * interval '1 day' end, 'active' "
      "from public.courses c where c.id = $2 "
      "on conflict (provider, provider_payment_id) where provider_payment_id is not null "
      "do nothing returning id",
      {purchase.userId, purchase.courseId, std::to_string(purchase.amountPaise), purchase.paymentId,
       purchase.couponCode});
  if (!inserted.ok()) return internal(inserted);
  // An id comes back only when this call wrote the row, since "do nothing" returns no rows on a
  // conflict.
  if (inserted.rows() > 0) return std::string(inserted.get(0, 0));

  // No inserted row means either a recorded payment or an unknown course, and this lookup tells
  // them apart. Being a statement of its own, it can see a row that a racing request has just
  // committed.
  auto existing = db->exec(
      "select id from public.purchases where provider = 'razorpay' and provider_payment_id = $1",
      {purchase.paymentId});
  if (!existing.ok()) return internal(existing);
  if (existing.rows() == 0) return ApiError{404, "", "Course not found"};
  return std::string(existing.get(0, 0));
}

}  // namespace devstack
