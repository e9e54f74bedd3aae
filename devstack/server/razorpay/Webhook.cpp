/*
 * Builds the captured-payment event and delivers it, signed, to the operator's own webhook route.
 * The sender's settings sit behind a mutex; each send takes a snapshot of them and gives a
 * detached thread its own copies of everything it needs.
 */
#include "Webhook.h"

#include <iostream>
#include <map>
#include <thread>

#include "Crypto.h"
#include "PlainHttp.h"

namespace devstack {

namespace {

// Counts the first try as well as the repeats.
constexpr int kAttempts = 4;

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

nlohmann::json paymentCapturedEvent(const nlohmann::json& payment) {
  return {{"entity", "event"},
          {"account_id", "acc_sandbox"},
          {"event", "payment.captured"},
          {"contains", {"payment"}},
          {"payload", {{"payment", {{"entity", payment}}}}},
          {"created_at", unixNow()}};
}

WebhookSender::WebhookSender(std::string url, std::string secret)
    : url_(std::move(url)), secret_(std::move(secret)) {}

WebhookSender::Settings WebhookSender::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void WebhookSender::configure(Settings settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

// A changed setting affects later sends, not a delivery already waiting out its pause. With
// webhooks disabled or no secret set, the event is dropped silently.
void WebhookSender::send(const nlohmann::json& event) const {
  const Settings now = settings();
  const HostPort to = hostPortOf(url_);
  if (!now.enabled || secret_.empty()) return;
  if (!to.isLoopback()) {
    std::cerr << "razorpay sandbox: webhooks go to loopback addresses only, not " << url_ << '\n';
    return;
  }
  // The signature covers these exact bytes, so the body is serialised once and sent unchanged.
  std::string body = event.dump();
  std::map<std::string, std::string> headers = {
      {"Content-Type", "application/json"},
      {"X-Razorpay-Signature", hmacSha256Hex(secret_, body)},
      {"X-Razorpay-Event-Id", "evt_" + randomAlphanumeric(14)}};
  // The thread does not capture `this`, so it may outlive the sender. Repeats carry the same event
  // id, which lets the receiver recognise a duplicate.
  std::thread([to, headers = std::move(headers), body = std::move(body), delay = now.delay] {
    std::this_thread::sleep_for(delay);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      auto answer = plainHttpExchange(to, true, kWebhookPath, headers, body);
      if (answer && answer->status / 100 == 2) return;
      // The wait doubles after each failed try: 1, 2, 4, then 8 seconds.
      std::this_thread::sleep_for(std::chrono::seconds(1 << attempt));
    }
    std::cerr << "razorpay sandbox: a webhook was not accepted after " << kAttempts << " tries\n";
  }).detach();
}

}  // namespace devstack
