/*
 * Owns the settings, transport and storage and builds the Auth and Realtime clients on top. Data
 * requests ask `auth_` for a bearer just before sending, so a token near its expiry is refreshed
 * first. `auth_` keeps references to the three members declared above it, so that order must stay.
 */
#include "frontend/backend/BackendClient.h"

namespace kestrova {

BackendClient::BackendClient(Settings settings, std::shared_ptr<HttpTransport> http,
                             std::shared_ptr<KeyValueStore> storage, WebSocketFactory sockets)
    : settings_(std::move(settings)),
      http_(std::move(http)),
      storage_(std::move(storage)),
      auth_(settings_, *http_, *storage_),
      realtime_(settings_, std::move(sockets)) {
  // Both callbacks hold `this`, so the object must stay at its address.
  auth_.onAccessTokenChanged([this](const std::string& token) { realtime_.setAuth(token); });
  realtime_.setTokenProvider([this] { return auth_.bearer(); });
}

Query BackendClient::rpc(std::string function, Json args) {
  Query query(*this, "rpc/" + function);
  // Arguments that aren't an object are sent as `{}`.
  query.insert(args.is_object() ? std::move(args) : Json::object());
  return query;
}

Task<Result<HttpResponse>> BackendClient::sendRest(HttpRequest request) {
  auto bearer = co_await auth_.bearer();
  request.headers.emplace_back("apikey", settings_.SupabaseKey);
  request.headers.emplace_back("Authorization", "Bearer " + bearer);
  request.headers.emplace_back("X-Client-Info", "kestrova-desktop/1.5.0");
  co_return co_await http_->fetch(std::move(request));
}

// Asks for no bearer, so a check can't set off a token refresh.
Task<bool> BackendClient::ping() {
  HttpRequest request{.method = "GET",
                      .url = settings_.SupabaseUrl + "/auth/v1/health",
                      .headers = {{"apikey", settings_.SupabaseKey}},
                      .body = {},
                      .timeout = std::chrono::seconds(5)};
  auto answer = co_await http_->fetch(std::move(request));
  co_return answer.ok();
}

// Unlike `sendRest`, adds no `apikey` header.
Task<Result<HttpResponse>> BackendClient::sendAsStudent(HttpRequest request) {
  auto bearer = co_await auth_.bearer();
  request.headers.emplace_back("Authorization", "Bearer " + bearer);
  co_return co_await http_->fetch(std::move(request));
}

}  // namespace kestrova
