#include "OrderBook.h"

#include <chrono>

#include "Crypto.h"

namespace devstack {

nlohmann::json OrderBook::create(std::int64_t amount, const std::string& currency,
                                 const nlohmann::json& receipt, const nlohmann::json& notes) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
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

std::optional<nlohmann::json> OrderBook::recordAttempt(const std::string& orderId, bool succeeded) {
  std::lock_guard lock(mutex_);
  auto it = orders_.find(orderId);
  if (it == orders_.end()) return std::nullopt;
  nlohmann::json before = it->second;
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

}  // namespace devstack
