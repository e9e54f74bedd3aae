#pragma once

// Razorpay's webhooks as the sandbox sends them: after a payment is captured
// it POSTs a `payment.captured` event to the merchant's webhook address,
// signed with the webhook secret (header X-Razorpay-Signature, the
// HMAC-SHA256 of the raw body in lower-case hex) and named by a unique
// X-Razorpay-Event-Id. Delivery is tried again a few times when the merchant
// does not answer with a 2xx, as Razorpay does.

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace devstack {

// The event Razorpay sends for a captured payment (its Payments API entity).
nlohmann::json paymentCapturedEvent(const nlohmann::json& payment);

inline constexpr const char* kWebhookPath = "/api/razorpay/webhook";

class WebhookSender {
 public:
  // Deliveries go to `url` only when it is a loopback address and a secret is set.
  WebhookSender(std::string url, std::string secret);

  struct Settings {
    bool enabled = true;
    // Razorpay delivers within seconds; the pause also lets the checkout's
    // own verification arrive first, as it usually does.
    std::chrono::milliseconds delay{15000};
  };
  Settings settings() const;
  void configure(Settings settings);

  // Sends `event` from a thread of its own after the configured pause.
  void send(const nlohmann::json& event) const;

 private:
  std::string url_;
  std::string secret_;
  mutable std::mutex mutex_;
  Settings settings_;
};

}  // namespace devstack
