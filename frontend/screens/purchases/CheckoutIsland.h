#pragma once

#include <optional>
#include <string>

#include "frontend/backend/PaymentApi.h"
#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Element.h"
#include "frontend/runtime/Field.h"

namespace kestrova {

// How a Razorpay Checkout ended.
struct CheckoutOutcome {
  enum class Kind { Paid, Failed, Dismissed, Unavailable };
  Kind kind = Kind::Dismissed;
  CheckoutPayment payment;  // Paid
  std::string failure;      // Failed: Razorpay's error description
};

// Razorpay Checkout in the page (the "razorpay-checkout" island): it loads
// the checkout script from `scriptUrl` as soon as it is drawn, and opens the
// checkout when asked. The script's success handler, "payment.failed" event
// and modal dismissal come back as the outcome; a page where the script did
// not load answers Unavailable.
class CheckoutIsland {
 public:
  explicit CheckoutIsland(std::string scriptUrl);

  // The island's element; draw it from the first render on.
  Element element();
  // Opens the checkout with these options (the callbacks are the island's)
  // and waits for how it ends.
  Task<CheckoutOutcome> open(nlohmann::json options);

 private:
  void finish(CheckoutOutcome outcome);

  std::string scriptUrl_;
  Field<nlohmann::json> request_{nullptr};
  int attempt_ = 0;
  std::optional<Completer<CheckoutOutcome>> waiting_;
};

}  // namespace kestrova
