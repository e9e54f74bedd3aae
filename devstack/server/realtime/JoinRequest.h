#pragma once

// What a phx_join payload asks for, with every field checked by type before
// anything acts on it: a frame comes from an unauthenticated socket, and a
// value of the wrong type must be refused, never thrown over.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Channel.h"

namespace devstack {

struct JoinRequest {
  std::optional<std::string> accessToken;
  std::vector<Binding> bindings;
  nlohmann::json echoed = nlohmann::json::array();  // the bindings as the reply lists them
  bool presence = false;

  // The request a join's payload makes, or the reason it is refused.
  static std::optional<JoinRequest> parse(const nlohmann::json& payload, std::string& reason);
};

// The token of an access_token push; nothing when it is missing or not text.
std::optional<std::string> pushedAccessToken(const nlohmann::json& payload);

}  // namespace devstack
