#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/PaymentApi.h"
#include "frontend/runtime/Store.h"
#include "frontend/stores/Resender.h"

namespace kestrova {

class LocalStore;
class SessionStore;
class CourseStore;
class ConnectivityStore;

// How a kept verification ended: accepted (the purchase is recorded) or
// refused by the payment backend for good.
struct SettledPayment {
  std::string userId, courseId;
  bool confirmed = false;
  std::string message;  // the refusal, or the backend's notice on acceptance
  bool operator==(const SettledPayment&) const = default;
};

// Payments the student made whose verification the payment backend has not
// answered yet. Money has been taken for each, so none may be forgotten: the
// verification is written to the local store before it is sent, and sent
// again on every reconnect, at the next start and with a growing pause while
// the backend keeps failing, until the backend accepts or refuses it. The
// backend records a payment once whatever the number of tries.
class PendingPayments : public Store {
 public:
  static constexpr const char* kKey = "pending-verifications";

  PendingPayments(BackendClient& backend, LocalStore& local, SessionStore& session,
                  CourseStore& courses, ConnectivityStore& connectivity);

  // Every kept verification, of any student who used this computer.
  Field<std::vector<VerifyRequest>> pending{this, {}};
  // Verifications settled in this run, by payment id.
  Field<std::map<std::string, SettledPayment>> settled{this, {}};
  // A round of sending is under way.
  Field<bool> sending{this, false};

  // Keeps `request`, then sends it with the student's other kept ones.
  void submit(VerifyRequest request);
  // Sends the signed-in student's kept verifications now.
  void retry();
  // The signed-in student's unconfirmed payment for the course, if any.
  std::optional<VerifyRequest> unconfirmed(const std::string& userId,
                                           const std::string& courseId) const;

 private:
  std::vector<VerifyRequest> read();
  void write(const std::vector<VerifyRequest>& requests);
  void forget(const std::string& paymentId);
  // False when one could not be delivered.
  Task<bool> sendAll(std::string userId);

  LocalStore& local_;
  CourseStore& courses_;
  PaymentApi api_;
  Resender resender_;
};

}  // namespace kestrova
