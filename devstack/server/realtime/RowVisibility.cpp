#include "RowVisibility.h"

namespace devstack {

using nlohmann::json;

namespace {

// Reads one row for every viewer of a change in one round trip. A
// session-local function: it needs no migration and disappears with the
// connection. Each viewer's read runs in its own subtransaction, so one that
// fails (a role without SELECT) hides the row from that viewer only; the role
// and claims it sets last only until the calling statement ends. A deleted
// row is put back without firing triggers or key checks, and the error that
// ends the outer block takes it out again.
constexpr const char* kRowsFor = R"sql(
create or replace function pg_temp.devstack_rows_for(target regclass, row_id text, viewers jsonb,
                                                     source regclass, deleted jsonb)
returns jsonb language plpgsql as $$
declare
  rows jsonb := '[]';
  viewer jsonb;
  seen jsonb;
begin
  begin
    if deleted is not null then
      perform set_config('session_replication_role', 'replica', true);
      execute format('insert into %s select * from jsonb_populate_record(null::%s, $1)', source, source)
        using deleted;
      perform set_config('session_replication_role', 'origin', true);
    end if;
    for viewer in select * from jsonb_array_elements(viewers) loop
      begin
        perform set_config('role', viewer ->> 0, true);
        perform set_config('request.jwt.claims', viewer ->> 1, true);
        execute format('select to_jsonb(t) from %s t where id = $1', target) into seen using row_id;
      exception when others then
        seen := null;
      end;
      rows := rows || jsonb_build_array(seen);
    end loop;
    if deleted is not null then
      raise exception using errcode = 'P0001', message = 'devstack: deleted row checked';
    end if;
  exception when others then
    null;
  end;
  return rows;
end
$$)sql";

}  // namespace

PgConnection& RowVisibility::connection() {
  if (!db_.healthy()) {
    db_.reset();
    prepared_ = false;
  }
  if (!prepared_) prepared_ = db_.exec(kRowsFor).ok();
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

std::vector<json> RowVisibility::rowsFor(const std::string& schema, const std::string& table,
                                         const std::string& id, const std::vector<Viewer>& viewers,
                                         const std::string& source, const json& deleted) {
  json list = json::array();
  for (const auto& viewer : viewers) list.push_back({viewer.role, viewer.claimsText});
  std::string target = quoteIdent(schema) + "." + quoteIdent(table);
  std::optional<std::string> image;
  if (!deleted.is_null()) image = deleted.dump();
  auto result = connection().exec(
      "select pg_temp.devstack_rows_for($1::regclass, $2, $3::jsonb, $4::regclass, $5::jsonb)",
      {target, id, list.dump(), source.empty() ? target : source, image});
  std::vector<json> rows;
  if (result.ok() && result.rows() == 1) {
    json parsed = json::parse(result.get(0, 0), nullptr, false);
    if (parsed.is_array()) rows.assign(parsed.begin(), parsed.end());
  }
  rows.resize(viewers.size(), nullptr);
  return rows;
}

}  // namespace devstack
