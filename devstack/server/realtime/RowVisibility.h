#pragma once

// Answers, for the change feed, what the database knows about a changed row:
// the column types of its table and whether a subscriber's row-level security
// lets them see it. Used from the change feed's thread only.

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "../Pg.h"

namespace devstack {

class RowVisibility {
 public:
  explicit RowVisibility(const std::string& conninfo) : db_(conninfo) {}

  // [{name, type}] in column order, type as the catalogue names it (int8,
  // text, timestamptz, ...). Read once per table.
  const nlohmann::json& columns(const std::string& schema, const std::string& table);

  // Re-selects the row by its key as `role` with `claimsText` as the request's
  // JWT claims, so the table's policies decide. A failed check (no SELECT
  // privilege, a broken connection) hides the row.
  bool canSee(const std::string& schema, const std::string& table, const std::string& id,
              const std::string& role, const std::string& claimsText);

 private:
  PgConnection& connection();

  PgConnection db_;
  std::map<std::string, nlohmann::json> columns_;
};

}  // namespace devstack
