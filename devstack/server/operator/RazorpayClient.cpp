/*
 * Sends authenticated requests to the payment provider and turns its replies into JSON objects or
 * ApiErrors. The public methods choose a path, the fetches check their id first, and all of them
 * go through call(). The members are set in the constructor and only read afterwards, and each
 * request opens its own connection through plainHttpExchange.
 */
#include "RazorpayClient.h"

#include <map>

#include "Crypto.h"

namespace devstack {

using nlohmann::json;

namespace {

// Ids are ours to check before they become part of a path.
bool isPlainId(const std::string& id) {
  // Letters, digits and underscore leave out "/", "?", "." and "%", so an id cannot reach another
  // path or add a query. An empty id would address the whole collection.
  return !id.empty() && id.find_first_not_of(
                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"
                            "VWXYZ0123456789_") == std::string::npos;
}

}  // namespace

// The Basic credentials are encoded once here, and the key secret is not kept separately.
RazorpayClient::RazorpayClient(std::string apiBaseUrl, std::string keyId, std::string keySecret)
    : provider_(hostPortOf(apiBaseUrl)),
      authorization_("Basic " + base64Encode(keyId + ":" + keySecret)) {}

ApiResult<json> RazorpayClient::createOrder(const json& request) const {
  return call(true, "/v1/orders", request.dump());
}

ApiResult<json> RazorpayClient::fetchOrder(const std::string& orderId) const {
  if (!isPlainId(orderId))
    return ApiError{400, "BAD_REQUEST_ERROR", "The id provided does not exist"};
  return call(false, "/v1/orders/" + orderId, {});
}

ApiResult<json> RazorpayClient::fetchPayment(const std::string& paymentId) const {
  if (!isPlainId(paymentId)) {
    return ApiError{400, "BAD_REQUEST_ERROR", "The id provided does not exist"};
  }
  return call(false, "/v1/payments/" + paymentId, {});
}

ApiResult<json> RazorpayClient::call(bool post, const std::string& target,
                                     const std::string& body) const {
  std::map<std::string, std::string> headers = {{"Authorization", authorization_}};
  if (post) headers["Content-Type"] = "application/json";
  auto response = plainHttpExchange(provider_, post, target, headers, body);
  if (!response) return ApiError{502, "", "Payment provider did not answer"};

  json answer = json::parse(response->body, nullptr, false);
  // Integer division accepts the whole 2xx range: 201 / 100 is 2, while 302 / 100 is 3. A
  // successful status with a body that is not an object is still an error.
  if (response->status / 100 != 2 || !answer.is_object()) {
    std::string description = "Payment provider refused the request";
    // Indexing a non-const object with a missing key adds a null, so a reply without "error" fails
    // the second test and keeps the general description.
    if (answer.is_object() && answer["error"].is_object()) {
      description = answer["error"].value("description", description);
    }
    // A 401 means the provider rejected this server's own key, which the caller cannot mend, so it
    // becomes 502; other refusals become 400.
    return ApiError{response->status == 401 ? 502 : 400, "", description};
  }
  return answer;
}

}  // namespace devstack
