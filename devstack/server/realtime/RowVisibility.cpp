#include "RowVisibility.h"

namespace devstack {

using nlohmann::json;

PgConnection& RowVisibility::connection() {
  if (!db_.healthy()) db_.reset();
  return db_;
}

const json& RowVisibility::columns(const std::string& schema, const std::string& table) {
  std::string key = quoteIdent(schema) + "." + quoteIdent(table);
  if (auto it = columns_.find(key); it != columns_.end()) return it->second;
  auto result = connection().exec(
      "select a.attname, t.typname from pg_attribute a join pg_type t on t.oid = a.atttypid "
      "where a.attrelid = $1::regclass and a.attnum > 0 and not a.attisdropped "
      "order by a.attnum",
      {key});
  // Not remembered on failure: the next change asks again.
  static const json kUnknown = json::array();
  if (!result.ok()) return kUnknown;
  json columns = json::array();
  for (int row = 0; row < result.rows(); ++row) {
    columns.push_back({{"name", result.get(row, 0)}, {"type", result.get(row, 1)}});
  }
  return columns_[key] = std::move(columns);
}

std::vector<bool> RowVisibility::visibleTo(const std::string& schema, const std::string& table,
                                           const std::string& id,
                                           const std::vector<Viewer>& viewers) {
  PgConnection& db = connection();
  const std::string select =
      "select 1 from " + quoteIdent(schema) + "." + quoteIdent(table) + " where id = $1";
  std::vector<bool> visible(viewers.size(), false);
  // One read-only transaction serves every viewer: set_config(..., true)
  // lasts until the next viewer overwrites it. Only a failed check (which
  // aborts the transaction) costs a fresh one.
  bool open = db.exec("begin read only").ok();
  for (std::size_t i = 0; i < viewers.size() && open; ++i) {
    auto identity =
        db.exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                {viewers[i].role, viewers[i].claimsText});
    auto row = identity.ok() ? db.exec(select, {id}) : std::move(identity);
    if (row.ok()) {
      visible[i] = row.rows() == 1;
    } else {
      db.exec("rollback");
      open = db.exec("begin read only").ok();
    }
  }
  db.exec("rollback");
  return visible;
}

}  // namespace devstack
