/*
 * Compares the API key a request presents with the two project keys, and turns its bearer token
 * into a role and claims. The two checks are independent: refuseWithoutApiKey returns an answer to
 * send, or nothing when the request may go on, while identifyCaller ignores the API key and
 * returns a Caller or an ApiError.
 */
#include "Gateway.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace devstack {

namespace {

bool sameSecret(const std::string& a, const std::string& b) {
  // An empty string matches nothing, not even another empty one, so an absent header cannot equal
  // a key left unset. CRYPTO_memcmp reads the same length from both sides, hence the size check
  // first; its time does not depend on where the bytes differ.
  return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<HttpResponse> refuseWithoutApiKey(const HttpRequest& request,
                                                const QueryParams& query,
                                                const ServerContext& context) {
  std::string key = headerValue(request, "apikey");
  if (key.empty()) key = queryValue(query, "apikey").value_or("");
  if (key.empty()) {
    return jsonResponse(request, 401,
                        {{"message", "No API key found in request"},
                         {"hint", "No `apikey` request header or url param was found."}});
  }
  if (!sameSecret(key, context.anonKey) && !sameSecret(key, context.serviceRoleKey)) {
    return jsonResponse(request, 401,
                        {{"message", "Invalid API key"},
                         {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
  }
  return std::nullopt;
}

bool presentsServiceKey(const HttpRequest& request, const ServerContext& context) {
  return sameSecret(headerValue(request, "apikey"), context.serviceRoleKey) ||
         sameSecret(bearerToken(request).value_or(""), context.serviceRoleKey);
}

std::string claimText(const nlohmann::json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ApiResult<Caller> identifyCaller(const HttpRequest& request, const Jwt& jwt) {
  auto token = bearerToken(request);
  if (!token) return Caller{"anon", nlohmann::json{{"role", "anon"}}};
  auto verified = jwt.verify(*token);
  if (!verified.claims) {
    ApiError error{401, "PGRST301", "JWSError JWSInvalidSignature"};
    if (verified.failure == Jwt::Failure::expired) {
      error.message = "JWT expired";
    } else if (verified.failure == Jwt::Failure::malformed) {
      // Parts are dots plus one: "a.b" has one dot and reports 2.
      auto parts = std::count(token->begin(), token->end(), '.') + 1;
      error.message = parts == 3 ? "JWSError (CompactDecodeError Invalid JWT)"
                                 : "Expected 3 parts in JWT; got " + std::to_string(parts);
    }
    return error;
  }
  std::string role = claimText(*verified.claims, "role");
  // A verified token without a textual role claim runs as anon but keeps its claims.
  return Caller{role.empty() ? "anon" : role, std::move(*verified.claims)};
}

}  // namespace devstack
