/*
 * Turns an access token into the identity a channel acts under, or into a 401 with a reason. The
 * verifier decides first; the claims of a refused token are read just to tell an expired token
 * from an invalid one. Verified claims must then name a permitted role and an expiry that lies
 * ahead.
 */
#include "AccessToken.h"

#include "../Jwt.h"

namespace devstack {

using nlohmann::json;

namespace {

std::int64_t secondsOf(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The claims of a token whose signature has not been checked, only to word
// the refusal; nothing is granted from them.
std::optional<json> unverifiedClaims(std::string_view token) {
  std::size_t first = token.find('.');
  std::size_t last = token.rfind('.');
  // Two separate dots are needed: in "a.b.c" they are at 1 and 3, so the payload is the one
  // character from 2.
  if (first == std::string_view::npos || first == last) return std::nullopt;
  auto payload = base64UrlDecode(token.substr(first + 1, last - first - 1));
  if (!payload) return std::nullopt;
  json claims = json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  return claims;
}

}  // namespace

// With an expiry of 1000 and a clock at 1060 the text says 60 seconds.
std::string expiredReason(std::int64_t expiresAt, std::chrono::system_clock::time_point now) {
  return "Token has expired " + std::to_string(secondsOf(now) - expiresAt) + " seconds ago";
}

ApiResult<ChannelIdentity> identify(const JwtVerifier& verify, std::string_view token,
                                    std::chrono::system_clock::time_point now) {
  auto claims = verify(token);
  if (!claims) {
    auto unverified = unverifiedClaims(token);
    if (unverified && (*unverified)["exp"].is_number() &&
        (*unverified)["exp"].get<std::int64_t>() <= secondsOf(now)) {
      return ApiError{401, "", expiredReason((*unverified)["exp"].get<std::int64_t>(), now)};
    }
    return ApiError{401, "", "Invalid JWT Token"};
  }
  if (!claims->is_object()) return ApiError{401, "", "Token claims must be a map"};
  // A missing claim becomes null through operator[] and fails the type check below. Inserting
  // "exp" does not move "role", so both references hold.
  const json& role = (*claims)["role"];
  const json& exp = (*claims)["exp"];
  if (!role.is_string() || !exp.is_number()) {
    return ApiError{401, "", "Fields `role` and `exp` are required in JWT"};
  }
  // Row checks switch to this role, so only the API roles may be named.
  std::string roleName = role.get<std::string>();
  if (roleName != "anon" && roleName != "authenticated" && roleName != "service_role") {
    return ApiError{401, "", "Invalid JWT Token"};
  }
  // Expiry is checked here even though the token passed the verifier. A token expiring in the
  // current second is already refused, as "0 seconds ago".
  if (exp.get<std::int64_t>() <= secondsOf(now)) {
    return ApiError{401, "", expiredReason(exp.get<std::int64_t>(), now)};
  }
  return ChannelIdentity{*claims, claims->dump(), roleName, exp.get<std::int64_t>()};
}

}  // namespace devstack
