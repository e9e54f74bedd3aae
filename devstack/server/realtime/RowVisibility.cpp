#include "RowVisibility.h"

namespace devstack {

using nlohmann::json;

namespace {

// Checks every viewer of one change in one round trip. A session-local
// function: it needs no migration and disappears with the connection. Each
// viewer's check runs in its own subtransaction, so one that fails (a role
// without SELECT) hides the row from that viewer only; the role and claims it
// sets last only until the calling statement ends.
constexpr const char* kVisibleTo = R"sql(
create or replace function pg_temp.devstack_visible_to(target regclass, row_id text, viewers jsonb)
returns boolean[] language plpgsql as $$
declare
  visible boolean[] := '{}';
  viewer jsonb;
  seen boolean;
begin
  for viewer in select * from jsonb_array_elements(viewers) loop
    begin
      perform set_config('role', viewer ->> 0, true);
      perform set_config('request.jwt.claims', viewer ->> 1, true);
      execute format('select exists (select 1 from %s where id = $1)', target)
        into seen using row_id;
    exception when others then
      seen := false;
    end;
    visible := visible || seen;
  end loop;
  return visible;
end
$$)sql";

}  // namespace

PgConnection& RowVisibility::connection() {
  if (!db_.healthy()) {
    db_.reset();
    prepared_ = false;
  }
  if (!prepared_) prepared_ = db_.exec(kVisibleTo).ok();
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
  json list = json::array();
  for (const auto& viewer : viewers) list.push_back({viewer.role, viewer.claimsText});
  auto result = connection().exec("select pg_temp.devstack_visible_to($1::regclass, $2, $3::jsonb)",
                                  {quoteIdent(schema) + "." + quoteIdent(table), id, list.dump()});
  std::vector<bool> visible;
  if (result.ok() && result.rows() == 1) {
    // The array's text form: {t,f,...}.
    for (char c : result.get(0, 0)) {
      if (c == 't' || c == 'f') visible.push_back(c == 't');
    }
  }
  visible.resize(viewers.size(), false);
  return visible;
}

}  // namespace devstack
