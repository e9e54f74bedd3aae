#pragma once

#include <optional>
#include <string>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/Json.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Scope.h"

namespace kestrova {

// What the checkout needs of a Razorpay order the payment backend created.
// The backend alone prices the order; `amount` is handed to the checkout as
// it came and never read here.
struct RazorpayOrder {
  std::string keyId;
  nlohmann::json amount;
  std::string currency;
  std::string orderId;
};

// The three fields the checkout hands over when a payment succeeds.
struct CheckoutPayment {
  std::string razorpay_payment_id;
  std::string razorpay_order_id;
  std::string razorpay_signature;
  bool operator==(const CheckoutPayment&) const = default;
};

struct OrderRequest {
  std::string courseId;
  std::string userId;
  std::optional<std::string> couponCode;
};

struct VerifyRequest {
  CheckoutPayment payment;
  std::string userId;
  std::optional<std::string> userEmail;
  std::optional<std::string> userName;
  std::string courseId;
  std::string amount;  // rupees with two decimals, as the screen showed it
  std::optional<std::string> couponCode;
  bool operator==(const VerifyRequest&) const = default;
};

// A verification the backend accepted; `warning` is a notice for the student.
struct Verification {
  std::optional<std::string> warning;
};

// The payment backend of the platform's operator: Razorpay orders and their
// verification, under the ApiBaseUrl setting. Every call carries the
// student's access token and completes with a value or an Error whose
// message can be shown as it is: the backend's own `error` text, or a plain
// sentence when the backend was unreachable, too slow or unreadable.
class PaymentApi {
 public:
  static constexpr Loop::Duration kTimeout{30000};

  explicit PaymentApi(BackendClient& backend, Loop::Duration timeout = kTimeout)
      : backend_(backend), timeout_(timeout) {}
  PaymentApi(const PaymentApi&) = delete;
  PaymentApi& operator=(const PaymentApi&) = delete;

  Task<Result<RazorpayOrder>> createOrder(OrderRequest request);
  Task<Result<Verification>> verify(VerifyRequest request);

  // Failure texts of the calls when the backend does not say.
  static constexpr const char* kOrderFailed = "Failed to create order";
  static constexpr const char* kVerifyFailed = "Payment verification failed";
  static constexpr const char* kUnreachable =
      "The payment service could not be reached. Check your connection and try again.";
  static constexpr const char* kTimedOut =
      "The payment service did not answer in time. Please try again.";
  static constexpr const char* kUnreadable =
      "The payment service sent an answer that could not be read.";

 private:
  struct Answer {
    int status = 0;
    nlohmann::json body;
  };
  // POSTs `body` to the endpoint and reads the answer as JSON whatever its
  // status; fails on a network failure, the timeout or a body that is not JSON.
  Task<Result<Answer>> post(std::string endpoint, Json body);

  BackendClient& backend_;
  Loop::Duration timeout_;
  // Requests still running after their caller stopped waiting (timed out).
  Scope requests_;
};

}  // namespace kestrova
