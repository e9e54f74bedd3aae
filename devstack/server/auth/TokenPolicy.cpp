/*
 * Keeps an optional token lifetime and two counters per account in memory, and lets a holder of
 * the service key read them and change the lifetime over HTTP. Each access to the map takes the
 * same mutex, so the policy can be shared between request threads. In the handler a PUT stores its
 * value and then goes on to the same read as a GET, so both answer with the account's current
 * state.
 */
#include "TokenPolicy.h"

#include "../Gateway.h"
#include "../Http.h"
#include "../JsonBody.h"

namespace devstack::auth {
namespace http = boost::beast::http;

namespace {
// A day: long enough for any test, short enough to stay a test setting.
constexpr int kLongestLifetime = 86400;
}  // namespace

int TokenPolicy::lifetimeFor(const std::string& userId) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(userId);
  // An entry may exist only because a counter was raised, so its lifetime is tested as well.
  return it != accounts_.end() && it->second.lifetime ? *it->second.lifetime : stackSeconds_;
}

void TokenPolicy::setLifetime(const std::string& userId, std::optional<int> seconds) {
  std::lock_guard lock(mutex_);
  // Creates the entry if needed; an empty value removes the override but leaves the counters
  // alone.
  accounts_[userId].lifetime = seconds;
}

void TokenPolicy::recordRefresh(const std::string& userId) {
  std::lock_guard lock(mutex_);
  ++accounts_[userId].refreshes;
}

void TokenPolicy::recordReuse(const std::string& userId) {
  std::lock_guard lock(mutex_);
  ++accounts_[userId].reuses;
}

TokenPolicy::Account TokenPolicy::account(const std::string& userId) const {
  std::lock_guard lock(mutex_);
  Account out{stackSeconds_, 0, 0};
  // Looks up with find, not operator[], so that asking about an unknown account adds no entry.
  if (auto it = accounts_.find(userId); it != accounts_.end()) {
    if (it->second.lifetime) out.lifetime = *it->second.lifetime;
    out.refreshes = it->second.refreshes;
    out.reuses = it->second.reuses;
  }
  return out;
}

RequestHandler makeTokenSettings(const ServerContext& context,
                                 std::shared_ptr<TokenPolicy> policy) {
  return [&context, policy](const HttpRequest& request) -> std::optional<HttpResponse> {
    auto target = parseTarget(std::string_view(request.target().data(), request.target().size()));
    if (!target || target->path != "/devstack/v1/tokens") return std::nullopt;
    if (request.method() == http::verb::options) return preflight(request);
    if (!presentsServiceKey(request, context)) {
      return jsonResponse(request, 401,
                          {{"message", "Token settings need the service_role key as apikey"}});
    }
    auto userId = queryValue(target->query, "user_id").value_or("");
    if (userId.empty()) return jsonResponse(request, 400, {{"message", "user_id required"}});
    if (request.method() == http::verb::put) {
      auto parsed = parseJsonBody(request.body());
      if (!parsed) return jsonResponse(request, 400, {{"message", parsed.error().message}});
      const nlohmann::json body = std::move(parsed).value();
      auto seconds = body.is_object() ? body.find("access_token_seconds") : body.end();
      // The object test comes first, so the iterator is dereferenced only when the key exists. The
      // range is checked on the JSON number before it is narrowed to int: 4294967297 is refused
      // here instead of possibly wrapping to 1. 0, 86401, 1.5 and "60" are refused too.
      if (!body.is_object() || seconds == body.end() ||
          !(seconds->is_null() ||
            (seconds->is_number_integer() && *seconds >= 1 && *seconds <= kLongestLifetime))) {
        return jsonResponse(request, 400,
                            {{"message", "access_token_seconds must be null or 1 to 86400"}});
      }
      policy->setLifetime(
          userId, seconds->is_null() ? std::nullopt : std::optional<int>(seconds->get<int>()));
    } else if (request.method() != http::verb::get) {
      return jsonResponse(request, 405, {{"message", "Method not allowed"}});
    }
    auto account = policy->account(userId);
    return jsonResponse(request, 200,
                        {{"access_token_seconds", account.lifetime},
                         {"refreshes", account.refreshes},
                         {"reuses", account.reuses}});
  };
}

}  // namespace devstack::auth
