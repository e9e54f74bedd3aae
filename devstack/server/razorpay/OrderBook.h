#pragma once

// The sandbox's memory of orders, playing the part of Razorpay's servers: an
// order is created through the Orders API and later paid or failed from the
// checkout overlay. Orders live as long as the server process, like a test
// account that is wiped on restart.

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devstack {

class OrderBook {
 public:
  // Stores a new order built from a validated request and returns it as
  // Razorpay's order entity.
  nlohmann::json create(std::int64_t amount, const std::string& currency,
                        const nlohmann::json& receipt, const nlohmann::json& notes);

  std::optional<nlohmann::json> find(const std::string& orderId) const;

  // Counts an attempt on an order not yet paid; when `succeeded` the order
  // becomes paid. Returns the order as it was before (a paid order is left
  // untouched), or nothing for an unknown order.
  std::optional<nlohmann::json> recordAttempt(const std::string& orderId, bool succeeded);

  // Keeps the captured payment of a paid order, as Razorpay's Payments API
  // shows it, and returns it.
  nlohmann::json recordPayment(const nlohmann::json& order, const std::string& paymentId);
  std::optional<nlohmann::json> findPayment(const std::string& paymentId) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, nlohmann::json> orders_;
  std::map<std::string, nlohmann::json> payments_;
};

}  // namespace devstack
