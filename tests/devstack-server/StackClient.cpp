#include "StackClient.h"

#include "tests/support/DevstackEnv.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace devstack::testing {
namespace http = boost::beast::http;

StackClient::StackClient() {
  env_ = kestrova::test_support::readDevstackEnv();
  if (env_.empty()) return;
  auto url = env_["SUPABASE_URL"];
  auto colon = url.rfind(':');
  if (colon != std::string::npos && colon > 6) port_ = url.substr(colon + 1);
}

Reply StackClient::request(const std::string& method, const std::string& target,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body) const {
  boost::asio::io_context io;
  boost::asio::ip::tcp::resolver resolver(io);
  boost::beast::tcp_stream stream(io);
  stream.connect(resolver.resolve("127.0.0.1", port_));
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) req.set(name, value);
  if (!body.empty()) {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
  }
  req.prepare_payload();
  http::write(stream, req);
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // The answer to HEAD may announce a length but has no body, so the parser would otherwise wait
  // for bytes that do not come.
  if (method == "HEAD") parser.skip(true);
  http::read(stream, buffer, parser);
  auto res = parser.release();
  Reply reply{static_cast<int>(res.result_int()), {}, res.body()};
  for (const auto& field : res) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = std::string(field.value());
  }
  // The reply is already complete, so an error from a peer that closed first is ignored.
  boost::system::error_code ec;
  stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  return reply;
}

Reply StackClient::api(const std::string& method, const std::string& target,
                       const std::string& bearer,
                       const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& body) const {
  auto all = headers;
  all.emplace_back("apikey", env("SUPABASE_ANON_KEY"));
  all.emplace_back("Authorization",
                   "Bearer " + (bearer.empty() ? env("SUPABASE_ANON_KEY") : bearer));
  return request(method, target, all, body);
}

}  // namespace devstack::testing
