/*
 * Performs one blocking HTTP exchange without TLS, on a connection opened for it and shut down
 * afterwards. hostPortOf() splits a base URL into the HostPort that plainHttpExchange() connects
 * to. The exchange goes to whatever host it is given, so a caller that wants loopback only must
 * ask isLoopback() itself.
 */
#include "PlainHttp.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

namespace devstack {

namespace http = boost::beast::http;

bool HostPort::isLoopback() const {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

HostPort hostPortOf(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
  }
  rest = rest.substr(0, rest.find('/'));
  // The search runs from the end because an IPv6 host has colons of its own: "[::1]:8080" must
  // split at the last one.
  auto colon = rest.rfind(':');
  return {std::string(rest.substr(0, colon)),
          colon == std::string_view::npos ? "80" : std::string(rest.substr(colon + 1))};
}

std::optional<PlainHttpAnswer> plainHttpExchange(const HostPort& to, bool post,
                                                 const std::string& target,
                                                 const std::map<std::string, std::string>& headers,
                                                 const std::string& body) {
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  boost::system::error_code error;
  boost::asio::ip::tcp::resolver resolver(io);
  // The overloads taking an error code are used so that an unknown host or refused connection
  // gives an empty result instead of an exception.
  auto endpoints = resolver.resolve(to.host, to.port, error);
  if (error) return std::nullopt;
  stream.expires_after(std::chrono::seconds(15));
  stream.connect(endpoints, error);
  if (error) return std::nullopt;

  http::request<http::string_body> request{post ? http::verb::post : http::verb::get, target, 11};
  request.set(http::field::host, to.host + ":" + to.port);
  // set() replaces a field of the same name, so a Host entry in the caller's headers would
  // override the one above.
  for (const auto& [name, value] : headers) request.set(name, value);
  if (post) request.body() = body;
  // Derives Content-Length from the body, so it has to follow the body assignment.
  request.prepare_payload();
  http::write(stream, request, error);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  if (!error) http::read(stream, buffer, response, error);
  stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
  if (response.result_int() == 0) return std::nullopt;
  // A 4xx or 5xx reply is still an answer here; judging the status is left to the caller, as
  // RazorpayClient::call does.
  return PlainHttpAnswer{static_cast<int>(response.result_int()), response.body()};
}

}  // namespace devstack
