#pragma once

// The operator's side of Razorpay's Orders API: creates orders and reads them
// back with the merchant's key id and secret. Pointed at the devstack's own
// sandbox, it speaks plain HTTP on loopback.

#include <nlohmann/json.hpp>
#include <string>

#include "../ApiError.h"
#include "PlainHttp.h"

namespace devstack {

class RazorpayClient {
 public:
  // `apiBaseUrl` is of the form http://host:port (no path).
  RazorpayClient(std::string apiBaseUrl, std::string keyId, std::string keySecret);

  ApiResult<nlohmann::json> createOrder(const nlohmann::json& request) const;
  ApiResult<nlohmann::json> fetchOrder(const std::string& orderId) const;
  ApiResult<nlohmann::json> fetchPayment(const std::string& paymentId) const;

 private:
  ApiResult<nlohmann::json> call(bool post, const std::string& target,
                                 const std::string& body) const;

  HostPort provider_;
  std::string authorization_;
};

}  // namespace devstack
