/*
 * Turns the Auth service's JSON into typed sessions and back. Session::fromJson() checks the token
 * fields, then relies on AuthUser::fromJson() for the user, and gives nothing if either part is
 * incomplete. toJson() writes a form that fromJson() reads again.
 */
#include "frontend/backend/Session.h"

namespace kestrova {

namespace {
// A missing member and one that is not a string both give an empty string, so callers need a
// single empty() test.
std::string textOf(const Json& json, const char* key) {
  auto it = json.find(key);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

std::optional<AuthUser> AuthUser::fromJson(const Json& json) {
  if (!json.is_object() || textOf(json, "id").empty()) return std::nullopt;
  AuthUser user;
  user.id = textOf(json, "id");
  if (auto email = json.find("email"); email != json.end() && email->is_string())
    user.email = *email;
  if (auto meta = json.find("user_metadata"); meta != json.end() && meta->is_object()) {
    user.user_metadata = *meta;
  }
  // toJson() writes this record, so changes made to the typed members alone are not stored.
  user.record = json;
  return user;
}

std::optional<Session> Session::fromJson(const Json& json, std::int64_t nowSeconds) {
  if (!json.is_object()) return std::nullopt;
  auto lifetime = json.find("expires_in");
  if (textOf(json, "access_token").empty() || textOf(json, "refresh_token").empty() ||
      lifetime == json.end() || !lifetime->is_number()) {
    return std::nullopt;
  }
  auto user = json.contains("user") ? AuthUser::fromJson(json["user"]) : std::nullopt;
  if (!user) return std::nullopt;
  Session s;
  s.access_token = textOf(json, "access_token");
  s.refresh_token = textOf(json, "refresh_token");
  if (auto type = textOf(json, "token_type"); !type.empty()) s.token_type = type;
  s.expires_in = lifetime->get<std::int64_t>();
  auto at = json.find("expires_at");
  // A stored expires_at wins, so reloading does not extend a session. Without one, now 1000 and a
  // lifetime of 3600 give 4600.
  s.expires_at =
      at != json.end() && at->is_number() ? at->get<std::int64_t>() : nowSeconds + s.expires_in;
  s.user = std::move(*user);
  return s;
}

Json Session::toJson() const {
  Json json = Json::object();
  json["access_token"] = access_token;
  json["token_type"] = token_type;
  json["expires_in"] = expires_in;
  json["expires_at"] = expires_at;
  json["refresh_token"] = refresh_token;
  json["user"] = user.record;
  return json;
}

}  // namespace kestrova
