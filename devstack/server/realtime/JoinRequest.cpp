#include "JoinRequest.h"

namespace devstack {

using nlohmann::json;

namespace {

// Far more than any screen listens to on one channel; bounds the work one
// join can ask of every later change.
constexpr std::size_t kMaxBindings = 100;

// Absent and null both mean "not given"; any other type than `is` wants is
// a malformed request.
template <class Check>
bool absentOr(const json& object, const char* name, Check is) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() || is(*it);
}

bool isBoolean(const json& value) {
  return value.is_boolean();
}
bool isString(const json& value) {
  return value.is_string();
}

// realtime-js's channel config: {broadcast: {ack, self}, presence: {key,
// enabled}, postgres_changes: [...], private}.
bool wellFormedConfig(const json& config) {
  if (!config.is_object()) return false;
  bool broadcast = absentOr(config, "broadcast", [](const json& b) {
    return b.is_object() && absentOr(b, "ack", isBoolean) && absentOr(b, "self", isBoolean);
  });
  bool presence = absentOr(config, "presence", [](const json& p) {
    return p.is_object() && absentOr(p, "key", isString) && absentOr(p, "enabled", isBoolean);
  });
  return broadcast && presence && absentOr(config, "private", isBoolean) &&
         absentOr(config, "postgres_changes",
                  [](const json& c) { return c.is_array() && c.size() <= kMaxBindings; });
}

}  // namespace

std::optional<JoinRequest> JoinRequest::parse(const json& payload, std::string& reason) {
  reason = "Invalid join payload";
  if (!payload.is_object() || !absentOr(payload, "access_token", isString)) return std::nullopt;
  JoinRequest request;
  if (auto token = payload.find("access_token"); token != payload.end() && token->is_string()) {
    request.accessToken = token->get<std::string>();
  }
  auto config = payload.find("config");
  if (config == payload.end() || config->is_null()) return request;
  if (!wellFormedConfig(*config)) return std::nullopt;

  if (auto presence = config->find("presence");
      presence != config->end() && presence->is_object()) {
    auto enabled = presence->find("enabled");
    request.presence = enabled != presence->end() && enabled->is_boolean() && enabled->get<bool>();
  }
  auto changes = config->find("postgres_changes");
  if (changes == config->end() || changes->is_null()) return request;
  for (const auto& entry : *changes) {
    auto binding = Binding::fromJoin(entry, reason);
    if (!binding) return std::nullopt;
    request.echoed.push_back(binding->echo);
    request.bindings.push_back(std::move(*binding));
  }
  return request;
}

std::optional<std::string> pushedAccessToken(const json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto token = payload.find("access_token");
  if (token == payload.end() || !token->is_string()) return std::nullopt;
  return token->get<std::string>();
}

}  // namespace devstack
