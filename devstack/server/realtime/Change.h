#pragma once

// One committed row change of a published table, as the database's change
// feed reports it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devstack {

struct Change {
  std::string schema;
  std::string table;
  std::string type;  // INSERT, UPDATE or DELETE
  std::string commitTimestamp;
  std::string id;            // the row's primary key as text
  nlohmann::json record;     // row after the change; null for DELETE
  nlohmann::json oldRecord;  // row before the change; null for INSERT
  // The table that holds the row, when that is not `schema.table` (a table
  // kept out of the API and shown through a view of that name); empty else.
  std::string relation;

  // Reads the feed's JSON form; nothing when a required member is missing.
  static std::optional<Change> fromJson(const nlohmann::json& payload);
};

}  // namespace devstack
