#pragma once

// HS256 JSON Web Tokens with the project secret: the anon and service keys,
// the access tokens Auth issues, and the bearer tokens REST and Realtime check.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace devstack {

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

class Jwt {
 public:
  explicit Jwt(std::string secret) : secret_(std::move(secret)) {}

  std::string sign(const nlohmann::json& claims) const;

  enum class Failure { malformed, badSignature, expired };
  struct Verified {
    std::optional<nlohmann::json> claims;
    Failure failure = Failure::malformed;
  };
  // Checks the signature and, when present, `exp` (no grace period: a token
  // is dead the second its expiry passes, which keeps short-lived test tokens
  // predictable).
  Verified verify(std::string_view token, std::chrono::system_clock::time_point now =
                                              std::chrono::system_clock::now()) const;

 private:
  std::string secret_;
};

}  // namespace devstack
