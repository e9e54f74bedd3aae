#pragma once

// What every part of the devstack server shares. The server core (main, REST,
// Auth) builds one ServerContext at start; the Realtime hub, the operator API
// and the Razorpay sandbox receive it and use nothing else of the core.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace devstack {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

struct ServerContext {
  // libpq connection string of the stack's own superuser connection; request
  // work switches to the caller's role inside its transaction.
  std::string conninfo;
  // Checks an HS256 JWT against the project secret (signature and expiry) and
  // returns its claims, or nothing when it is not valid.
  std::function<std::optional<nlohmann::json>(std::string_view token)> verifyJwt;
  // The project's keys: requests must carry one of them as `apikey`.
  std::string anonKey;
  std::string serviceRoleKey;
  // Razorpay sandbox credentials (generated on first start, kept in dataDir).
  std::string razorpayKeyId;
  std::string razorpayKeySecret;
  // The secret Razorpay signs webhooks with, set for the merchant's webhook
  // (generated on first start too).
  std::string razorpayWebhookSecret;
  // Where this server is reachable, e.g. "http://127.0.0.1:54321".
  std::string publicBaseUrl;
  // The stack's data folder (secrets, uploads, generated media).
  std::filesystem::path dataDir;
};

// Answers a request the handler owns, or nothing when the path is not its own.
using RequestHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

}  // namespace devstack
