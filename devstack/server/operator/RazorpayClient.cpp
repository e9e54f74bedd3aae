#include "RazorpayClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "Crypto.h"

namespace devstack {

namespace http = boost::beast::http;
using nlohmann::json;

RazorpayClient::RazorpayClient(std::string apiBaseUrl, std::string keyId, std::string keySecret)
    : authorization_("Basic " + base64Encode(keyId + ":" + keySecret)) {
  std::string_view rest = apiBaseUrl;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
  }
  rest = rest.substr(0, rest.find('/'));
  auto colon = rest.rfind(':');
  host_ = std::string(rest.substr(0, colon));
  port_ = colon == std::string_view::npos ? "80" : std::string(rest.substr(colon + 1));
}

ApiResult<json> RazorpayClient::createOrder(const json& request) const {
  return call(true, "/v1/orders", request.dump());
}

ApiResult<json> RazorpayClient::fetchOrder(const std::string& orderId) const {
  // Order ids are ours to check before they become part of a path.
  if (orderId.empty() || orderId.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"
                                                   "VWXYZ0123456789_") != std::string::npos) {
    return ApiError{400, "BAD_REQUEST_ERROR", "The id provided does not exist"};
  }
  return call(false, "/v1/orders/" + orderId, {});
}

ApiResult<json> RazorpayClient::call(bool post, const std::string& target,
                                     const std::string& body) const {
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  boost::system::error_code error;
  boost::asio::ip::tcp::resolver resolver(io);
  auto endpoints = resolver.resolve(host_, port_, error);
  if (error) return ApiError{502, "", "Payment provider unreachable: " + error.message()};
  stream.expires_after(std::chrono::seconds(15));
  stream.connect(endpoints, error);
  if (error) return ApiError{502, "", "Payment provider unreachable: " + error.message()};

  http::request<http::string_body> request{post ? http::verb::post : http::verb::get, target, 11};
  request.set(http::field::host, host_ + ":" + port_);
  request.set(http::field::authorization, authorization_);
  if (post) {
    request.set(http::field::content_type, "application/json");
    request.body() = body;
  }
  request.prepare_payload();
  http::write(stream, request, error);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  if (!error) http::read(stream, buffer, response, error);
  stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
  if (response.result_int() == 0) {
    return ApiError{502, "", "Payment provider did not answer"};
  }

  json answer = json::parse(response.body(), nullptr, false);
  if (response.result_int() / 100 != 2 || !answer.is_object()) {
    std::string description = "Payment provider refused the request";
    if (answer.is_object() && answer["error"].is_object()) {
      description = answer["error"].value("description", description);
    }
    return ApiError{response.result_int() == 401 ? 502 : 400, "", description};
  }
  return answer;
}

}  // namespace devstack
