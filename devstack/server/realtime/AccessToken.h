#pragma once

// Who a channel listens as: the claims of the access token its join (or a
// later access_token push) carried, with the reason texts Supabase Realtime
// gives when a token is refused.

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "../ApiError.h"

namespace devstack {

struct ChannelIdentity {
  nlohmann::json claims;
  std::string claimsText;  // the claims as set for row-level security
  std::string role;
  std::int64_t expiresAt = 0;  // seconds since the epoch
};

using JwtVerifier = std::function<std::optional<nlohmann::json>(std::string_view)>;

ApiResult<ChannelIdentity> identify(
    const JwtVerifier& verify, std::string_view token,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// "Token has expired N seconds ago".
std::string expiredReason(std::int64_t expiresAt, std::chrono::system_clock::time_point now);

}  // namespace devstack
