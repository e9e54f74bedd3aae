#pragma once

// Answers, for the change feed, what the database knows about a changed row:
// the column types of its table and whether a subscriber's row-level security
// lets them see it. Used from the change feed's thread only.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../Pg.h"

namespace devstack {

class RowVisibility {
 public:
  explicit RowVisibility(const std::string& conninfo) : db_(conninfo) {}

  // [{name, type}] in column order, type as the catalogue names it (int8,
  // text, timestamptz, ...). Read once per table.
  const nlohmann::json& columns(const std::string& schema, const std::string& table);

  // A subscriber's identity as row checks use it.
  struct Viewer {
    std::string role;
    std::string claimsText;
    auto operator<=>(const Viewer&) const = default;
  };

  // For each viewer, the row as they may read it, or null when they may not:
  // re-selected by its key as the viewer's role with their claims as the
  // request's JWT claims, so the table's policies (and what a view shows of
  // it) decide; all viewers in one round trip. A failed check (no SELECT
  // privilege, a broken connection) hides the row. For a deleted row,
  // `deleted` is its last image: it is put back into `source` (the table
  // that holds it) for the checks only and taken out again, so the same
  // policies decide who hears of its deletion.
  std::vector<nlohmann::json> rowsFor(const std::string& schema, const std::string& table,
                                      const std::string& id, const std::vector<Viewer>& viewers,
                                      const std::string& source = "",
                                      const nlohmann::json& deleted = nullptr);

 private:
  PgConnection& connection();

  PgConnection db_;
  bool prepared_ = false;
  std::map<std::string, nlohmann::json> columns_;
};

}  // namespace devstack
