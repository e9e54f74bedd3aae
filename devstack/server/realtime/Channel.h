#pragma once

// A joined channel of one socket and the postgres_changes bindings it asked
// for.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AccessToken.h"
#include "Change.h"
#include "ChangeFilter.h"

namespace devstack {

struct Binding {
  std::int64_t id = 0;
  std::string event;  // "*", "INSERT", "UPDATE" or "DELETE"
  std::string schema;
  std::optional<std::string> table;  // every table of the schema when absent
  std::optional<ChangeFilter> filter;
  nlohmann::json echo;  // the binding as the client sent it, with its id

  // The binding a join's postgres_changes entry asks for, or the reason it is
  // refused.
  static std::optional<Binding> fromJoin(const nlohmann::json& entry, std::string& reason);

  // `row` is the image filters are tested against: the new row, or for a
  // DELETE the old one.
  bool matches(const Change& change, const nlohmann::json& row) const;
};

struct Channel {
  std::string topic;
  nlohmann::json joinRef;
  std::vector<Binding> bindings;
  ChannelIdentity identity;
};

}  // namespace devstack
