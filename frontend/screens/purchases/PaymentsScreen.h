#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// How a payment row is labelled: the method ("Razorpay", "Admin Assigned",
// "Free" or the provider as stored) and the status's style ("success",
// "failed", "pending" or "other").
std::string paymentMethodLabel(const Text& provider);
std::string paymentStatusStyle(const Text& status);

// The signed-in student's purchases, newest first, whatever their status:
// paid, free and granted by staff. It only reads. A change of student
// replaces the signed-in routes, so loading when it opens keeps the list the
// current student's.
class PaymentsScreen : public Component {
 public:
  explicit PaymentsScreen(AppContext app);
  void mounted() override;
  Element render() override;

 private:
  Task<void> load(std::string userId);
  Task<void> copy(std::string paymentId);
  Element card(const Purchase& purchase);

  AppContext app_;
  Field<bool> loading_{false};
  // Records do not compare, so the list is kept outside a Field.
  std::vector<Purchase> purchases_;
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
