/*
 * Keeps orders and their captured payments as JSON in two maps guarded by one mutex. An order
 * starts in create(), moves through recordAttempt() and, once paid, is the basis for
 * recordPayment(). Methods return copies, so a caller can read or change its result without the
 * lock and without affecting the book.
 */
#include "OrderBook.h"

#include <chrono>

#include "Crypto.h"

namespace devstack {

namespace {

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// A new order owes its full amount: amount_due equals amount and amount_paid is 0 until a
// successful attempt. Amount and currency are stored unchecked, so the caller must have validated
// them.
nlohmann::json OrderBook::create(std::int64_t amount, const std::string& currency,
                                 const nlohmann::json& receipt, const nlohmann::json& notes) {
  auto now = unixNow();
  nlohmann::json order = {{"id", "order_" + randomAlphanumeric(14)},
                          {"entity", "order"},
                          {"amount", amount},
                          {"amount_paid", 0},
                          {"amount_due", amount},
                          {"currency", currency},
                          {"receipt", receipt},
                          {"offer_id", nullptr},
                          {"status", "created"},
                          {"attempts", 0},
                          {"notes", notes},
                          {"created_at", now}};
  // The order is built before locking, so the mutex is held only for the insertion.
  std::lock_guard lock(mutex_);
  orders_.emplace(order["id"].get<std::string>(), order);
  return order;
}

std::optional<nlohmann::json> OrderBook::find(const std::string& orderId) const {
  std::lock_guard lock(mutex_);
  auto it = orders_.find(orderId);
  if (it == orders_.end()) return std::nullopt;
  return it->second;
}

// Status goes from created to attempted to paid, and can skip the middle step. Take an order of
// 49900: a failed attempt makes it attempted with attempts 1, and a successful one then makes it
// paid with attempts 2, amount_paid 49900 and amount_due 0.
std::optional<nlohmann::json> OrderBook::recordAttempt(const std::string& orderId, bool succeeded) {
  std::lock_guard lock(mutex_);
  auto it = orders_.find(orderId);
  if (it == orders_.end()) return std::nullopt;
  // Copied before any change, so the caller can tell whether the order was already paid. Of two
  // successful attempts racing on one order, only the first gets back a status other than "paid".
  nlohmann::json before = it->second;
  // Paid is final: a later attempt, failed or not, neither raises the count nor changes the
  // status.
  if (before["status"] == "paid") return before;
  auto& order = it->second;
  order["attempts"] = order["attempts"].get<int>() + 1;
  if (succeeded) {
    order["status"] = "paid";
    order["amount_paid"] = order["amount"];
    order["amount_due"] = 0;
  } else if (order["status"] == "created") {
    order["status"] = "attempted";
  }
  return before;
}

// The status of the order is not checked here, yet the payment is marked captured for the full
// amount, so call this only after a successful attempt. The earlier copy from recordAttempt() will
// do, because the fields read here do not change when an order is paid.
nlohmann::json OrderBook::recordPayment(const nlohmann::json& order, const std::string& paymentId) {
  nlohmann::json payment = {{"id", paymentId},           {"entity", "payment"},
                            {"amount", order["amount"]}, {"currency", order["currency"]},
                            {"status", "captured"},      {"order_id", order["id"]},
                            {"method", "upi"},           {"captured", true},
                            {"notes", order["notes"]},   {"created_at", unixNow()}};
  std::lock_guard lock(mutex_);
  payments_.emplace(paymentId, payment);
  return payment;
}

std::optional<nlohmann::json> OrderBook::findPayment(const std::string& paymentId) const {
  // Lookups lock too, since another thread may be inserting into the map; the mutex is mutable so
  // that const methods can do so.
  std::lock_guard lock(mutex_);
  auto it = payments_.find(paymentId);
  if (it == payments_.end()) return std::nullopt;
  return it->second;
}

}  // namespace devstack
