#include "frontend/screens/purchases/CheckoutIsland.h"

#include <utility>

namespace kestrova {

namespace {

std::string textOf(const nlohmann::json& detail, const char* name) {
  if (!detail.is_object()) return {};
  auto it = detail.find(name);
  return it != detail.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

CheckoutIsland::CheckoutIsland(std::string scriptUrl) : scriptUrl_(std::move(scriptUrl)) {}

Element CheckoutIsland::element() {
  using Kind = CheckoutOutcome::Kind;
  return island("razorpay-checkout", {{"src", scriptUrl_}, {"checkout", request_()}})
      .cls("checkout-island")
      .on("paid",
          [this](const Event& e) {
            finish({Kind::Paid,
                    {textOf(e.detail, "razorpay_payment_id"), textOf(e.detail, "razorpay_order_id"),
                     textOf(e.detail, "razorpay_signature")},
                    {}});
          })
      .on("failed",
          [this](const Event& e) {
            finish({Kind::Failed, {}, textOf(e.detail, "description")});
          })
      .on("dismissed",
          [this](const Event&) {
            finish({Kind::Dismissed, {}, {}});
          })
      .on("unavailable", [this](const Event&) {
        finish({Kind::Unavailable, {}, {}});
      });
}

Task<CheckoutOutcome> CheckoutIsland::open(nlohmann::json options) {
  // A new attempt number tells the page to open the checkout again, even
  // with the same options.
  request_.set({{"attempt", ++attempt_}, {"options", std::move(options)}});
  Completion<CheckoutOutcome> outcome([this](Completer<CheckoutOutcome> done) { waiting_ = done; });
  co_return co_await outcome;
}

void CheckoutIsland::finish(CheckoutOutcome outcome) {
  // Only the checkout that is waiting is answered; a late event of an
  // earlier one changes nothing.
  if (!waiting_) return;
  auto done = *std::exchange(waiting_, std::nullopt);
  done(std::move(outcome));
}

}  // namespace kestrova
