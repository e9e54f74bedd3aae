/*
 * Checks and converts one JSON payload of the feed into a typed change, refusing it whole if its
 * schema, table, type or row id cannot be determined.
 */
#include "Change.h"

namespace devstack {

using nlohmann::json;

std::optional<Change> Change::fromJson(const json& payload) {
  if (!payload.is_object()) return std::nullopt;
  Change change;
  // A member of the wrong type is treated like a missing one.
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto it = payload.find(name);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto schema = text("schema");
  auto table = text("table");
  auto type = text("type");
  if (!schema || !table || !type) return std::nullopt;
  if (*type != "INSERT" && *type != "UPDATE" && *type != "DELETE") return std::nullopt;
  change.schema = *schema;
  change.table = *table;
  change.type = *type;
  change.relation = text("relation").value_or("");
  change.commitTimestamp = text("commit_timestamp").value_or("");
  change.record = payload.value("record", json(nullptr));
  change.oldRecord = payload.value("old_record", json(nullptr));
  json id = payload.value("id", json(nullptr));
  // Without an id of its own the payload is identified by its row: the old one for a DELETE, the
  // new one otherwise.
  if (id.is_null()) {
    const json& row = change.type == "DELETE" ? change.oldRecord : change.record;
    if (row.is_object()) id = row.value("id", json(nullptr));
  }
  if (id.is_null()) return std::nullopt;
  // dump() would put quotes around a string, so strings are taken as they are; the number 42
  // becomes "42".
  change.id = id.is_string() ? id.get<std::string>() : id.dump();
  return change;
}

}  // namespace devstack
