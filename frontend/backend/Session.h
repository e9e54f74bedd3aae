#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/backend/Json.h"

namespace kestrova {

// The Auth service's user object; `record` keeps every member it sent.
struct AuthUser {
  std::string id;
  std::optional<std::string> email;
  Json user_metadata = Json::object();
  Json record = Json::object();

  static std::optional<AuthUser> fromJson(const Json& json);
};

// A signed-in session as the Auth service issues it. It is stored as the JSON
// of the service's own record (with `expires_at` filled in), like the official
// client stores it.
struct Session {
  std::string access_token;
  std::string refresh_token;
  std::string token_type = "bearer";
  std::int64_t expires_in = 0;
  std::int64_t expires_at = 0;  // seconds since the Unix epoch
  AuthUser user;

  // A token answer counts as a session only with both tokens and a lifetime.
  static std::optional<Session> fromJson(const Json& json, std::int64_t nowSeconds);
  Json toJson() const;
};

// What sign-in, verification and sign-up answer: the user, and a session when
// the service opened one.
struct AuthResponse {
  std::optional<AuthUser> user;
  std::optional<Session> session;
};

}  // namespace kestrova
