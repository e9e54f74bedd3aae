#pragma once

// The operator's side of Razorpay's `payment.captured` webhook: the provider
// tells the backend of a captured payment, so the purchase is recorded even
// when the student's program never sends its verification. Only a delivery
// signed with the webhook secret is read; the order and the payment are then
// read back from the provider, and the purchase is written from the order as
// the provider holds it, once per payment whichever of the webhook and the
// program's verification arrives first.

#include <mutex>
#include <set>
#include <string>

#include "../Context.h"
#include "PaymentRecords.h"
#include "RazorpayClient.h"

namespace devstack {

class PaymentWebhook {
 public:
  PaymentWebhook(std::string secret, const RazorpayClient& razorpay, PaymentRecords& records)
      : secret_(std::move(secret)), razorpay_(razorpay), records_(records) {}

  HttpResponse operator()(const HttpRequest& request);

 private:
  // Records the captured payment of the event; an error says why not.
  ApiResult<std::string> record(const nlohmann::json& payment);
  // Whether the event id is new; a delivery seen before is a replay.
  bool firstDelivery(const std::string& eventId);

  std::string secret_;
  const RazorpayClient& razorpay_;
  PaymentRecords& records_;
  std::mutex mutex_;
  std::set<std::string> events_;
};

}  // namespace devstack
