#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "frontend/backend/PaymentApi.h"
#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/purchases/Checkout.h"
#include "frontend/screens/purchases/CheckoutIsland.h"
#include "frontend/stores/AppContext.h"
#include "frontend/stores/PendingPayments.h"

namespace kestrova {

// The checkout of one course, opened from its details with the course's id,
// title and price. It checks that the course can still be bought by this
// student, takes an optional coupon, and then enrols the student at no charge
// (a total of 0) or takes the payment through Razorpay Checkout and has the
// payment backend verify and record it. The backend prices the order itself;
// the figures here are what the student is shown. A payment whose
// verification gets no answer is kept and sent again (PendingPayments);
// meanwhile the checkout of that course is closed and says so.
class PurchaseScreen : public Component {
 public:
  explicit PurchaseScreen(AppContext app);
  Element render() override;
  void mounted() override;

 private:
  Element courseCard();
  Element couponCard();
  Element summaryCard(const checkout::Amounts& amounts);
  Element payBar(const checkout::Amounts& amounts);
  Element confirmingBar(const VerifyRequest& payment);

  checkout::Amounts amounts() const;
  std::optional<double> discount() const;

  Task<void> runOpeningTests();
  // Whether the course is closed for enrolment, and its access period.
  Task<Result<Course>> readCourse();
  Task<void> applyCoupon();
  void removeCoupon();
  Task<void> purchase();
  Task<void> enrolFree(std::string userId);
  Task<void> payWithRazorpay();
  void verifyPayment(CheckoutPayment payment);
  // A verification of this course's payment ended (now or after a reconnect).
  void watchSettled();
  Task<void> settle(SettledPayment payment, std::string paymentId);
  std::optional<VerifyRequest> unconfirmedPayment() const;
  // After a purchase: the student's courses are reloaded, then the question.
  Task<void> finishPurchase(std::string question);
  Task<void> askToStartLearning(std::string question);
  void openCourseDetails();

  AppContext app_;
  // The navigation parameters, read when the screen opens.
  std::string courseId_;
  std::string courseTitle_;
  double price_ = 0;

  Field<bool> loading_{true};
  Field<std::optional<long long>> expiryDays_{std::nullopt};
  Field<std::string> couponInput_;
  Field<std::optional<Offer>> appliedOffer_{std::nullopt};
  Field<std::string> couponError_;
  Field<bool> validating_{false};
  Field<bool> processing_{false};
  PaymentApi payments_;
  CheckoutIsland checkout_;
  // Settled verifications this screen has answered (or found settled when it opened).
  std::set<std::string> answered_;
  std::unique_ptr<Watch> settledWatch_;
};

}  // namespace kestrova
