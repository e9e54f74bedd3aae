#pragma once

#include <deque>
#include <optional>
#include <string>

#include "frontend/backend/PaymentApi.h"
#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Element.h"
#include "frontend/runtime/Field.h"

namespace kestrova {

// What happened in a Razorpay Checkout window.
struct CheckoutOutcome {
  enum class Kind { Paid, Failed, Dismissed, Unavailable };
  Kind kind = Kind::Dismissed;
  CheckoutPayment payment;  // Paid
  std::string failure;      // Failed: Razorpay's error description
};

// Razorpay Checkout in the page (the "razorpay-checkout" island): it loads
// the checkout script from `scriptUrl` as soon as it is drawn, and opens the
// checkout when asked. The script's success handler, "payment.failed" event
// and modal dismissal come back as outcomes; a page where the script did not
// load answers Unavailable.
//
// A failed payment does not end the checkout: Razorpay keeps its window open
// and offers a retry, so a success or the window's closing may still follow.
// Every other outcome ends it.
class CheckoutIsland {
 public:
  explicit CheckoutIsland(std::string scriptUrl);

  // The island's element; draw it from the first render on.
  Element element();
  // Opens the checkout with these options (the callbacks are the island's)
  // and waits for its first outcome.
  Task<CheckoutOutcome> open(nlohmann::json options);
  // After a Failed outcome: waits for the next outcome of the same window.
  Task<CheckoutOutcome> next();

 private:
  void arrive(CheckoutOutcome outcome);

  std::string scriptUrl_;
  Field<nlohmann::json> request_{nullptr};
  int attempt_ = 0;
  // Between an open() and the outcome that ends it.
  bool windowOpen_ = false;
  // Outcomes that came while nobody waited (a failure during its message).
  std::deque<CheckoutOutcome> arrived_;
  std::optional<Completer<CheckoutOutcome>> waiting_;
};

}  // namespace kestrova
