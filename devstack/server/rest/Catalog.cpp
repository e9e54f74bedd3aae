/*
 * Reads the tables, columns, keys and functions of schema `public` out of pg_catalog into one
 * immutable Catalog, and keeps the latest one for the request threads. Catalog::load runs three
 * queries in turn and folds their sorted rows into structs, which the constructor then indexes by
 * name. CatalogCache::get hands out shared pointers to a const catalogue, so a request keeps the
 * one it started with while another thread replaces the cached one. Pointers from the lookups
 * point into the catalogue and are valid only while it lives.
 */
#include "Catalog.h"

namespace devstack::rest {
namespace {

// System columns have an attnum below 1, and dropped ones leave their row behind, so both are
// filtered out. The order by attnum is what puts Table::columns in declaration order.
constexpr const char* kColumnsSql = R"(
SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod)
FROM pg_class c
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'm', 'p', 'f')
ORDER BY c.relname, a.attnum)";

// Keys of the tables the API serves. A table of schema `private` that a
// view of the same name in `public` shows (it keeps content out of reach
// and the view decides what of it is seen) lends that view its keys, so
// embeddings through the view resolve as they did through the table. So
// does a table of `public` to a view of `public` that shows its whole primary
// key under the same names (public.profiles shows public.users), as PostgREST
// follows a view's columns back to its table.
constexpr const char* kKeysSql = R"(
WITH served AS (
  SELECT c.oid, c.relname AS name
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')
  UNION ALL
  SELECT c.oid, c.relname
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE n.nspname = 'private' AND c.relkind IN ('r', 'p')
    AND EXISTS (SELECT 1 FROM pg_class v JOIN pg_namespace vn ON vn.oid = v.relnamespace
                WHERE vn.nspname = 'public' AND v.relkind = 'v' AND v.relname = c.relname)
  UNION ALL
  SELECT t.oid, v.relname
  FROM pg_class v
  JOIN pg_namespace vn ON vn.oid = v.relnamespace AND vn.nspname = 'public'
  JOIN pg_rewrite rw ON rw.ev_class = v.oid
  JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.objid = rw.oid
                  AND d.refclassid = 'pg_class'::regclass AND d.refobjsubid > 0
  JOIN pg_class t ON t.oid = d.refobjid AND t.relkind IN ('r', 'p')
  JOIN pg_namespace tn ON tn.oid = t.relnamespace AND tn.nspname = 'public'
  JOIN pg_constraint pk ON pk.conrelid = t.oid AND pk.contype = 'p'
                       AND d.refobjsubid = ANY (pk.conkey)
  JOIN pg_attribute ta ON ta.attrelid = t.oid AND ta.attnum = d.refobjsubid
  JOIN pg_attribute va ON va.attrelid = v.oid AND va.attname = ta.attname AND NOT va.attisdropped
  WHERE v.relkind = 'v'
  GROUP BY t.oid, v.relname, pk.conkey
  HAVING count(DISTINCT d.refobjsubid) = cardinality(pk.conkey))
SELECT con.conname, con.contype, s.name, a.attname, fs.name, fa.attname
FROM pg_constraint con
JOIN served s ON s.oid = con.conrelid
CROSS JOIN LATERAL unnest(con.conkey) WITH ORDINALITY AS k(attnum, i)
JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum
LEFT JOIN served fs ON fs.oid = con.confrelid
LEFT JOIN pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = con.confkey[k.i]
WHERE con.contype = 'p' OR (con.contype = 'f' AND fs.oid IS NOT NULL)
ORDER BY s.name, con.conname, fs.name, k.i)";

constexpr const char* kFunctionsSql = R"(
SELECT p.oid::int8, p.proname, p.provolatile, p.proretset, p.prorettype = 'void'::regtype,
       p.pronargdefaults, a.i, a.name, format_type(a.type, NULL)
FROM pg_proc p
JOIN pg_namespace n ON n.oid = p.pronamespace
LEFT JOIN LATERAL (
  SELECT k.i, coalesce(p.proargnames[k.i], '') AS name,
         coalesce(p.proallargtypes[k.i], p.proargtypes[k.i - 1]) AS type,
         coalesce(p.proargmodes[k.i], 'i') AS mode
  FROM generate_series(1, coalesce(array_length(p.proallargtypes, 1), p.pronargs)) AS k(i)
) a ON a.mode IN ('i', 'b', 'v')
WHERE n.nspname = 'public' AND p.prokind = 'f'
ORDER BY p.oid, a.i)";

}  // namespace

// The match is exact and case-sensitive. The pointer goes into `columns`, so it dangles once that
// vector changes.
const Column* Table::column(std::string_view name) const {
  for (const auto& c : columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

Catalog::Catalog(std::vector<Table> tables, std::vector<ForeignKey> foreignKeys,
                 std::vector<Function> functions)
    : foreignKeys_(std::move(foreignKeys)) {
  // emplace takes references, and the pair copies the key before it moves the struct, so the name
  // is still whole when it is read.
  for (auto& t : tables) tables_.emplace(t.name, std::move(t));
  // Overloads share a name, so this is a multimap: a map would keep only the first of them.
  for (auto& f : functions) functions_.emplace(f.name, std::move(f));
}

ApiResult<std::shared_ptr<const Catalog>> Catalog::load(PgConnection& connection) {
  std::map<std::string, Table> tables;
  auto columns = connection.exec(kColumnsSql);
  if (!columns.ok()) return columns.toApiError(false);
  for (int r = 0; r < columns.rows(); ++r) {
    // The first row of a table creates its entry, and later rows append to it.
    auto& table = tables[std::string(columns.get(r, 0))];
    table.name = columns.get(r, 0);
    table.columns.push_back({std::string(columns.get(r, 1)), std::string(columns.get(r, 2))});
  }

  std::vector<ForeignKey> fks;
  auto keys = connection.exec(kKeysSql);
  if (!keys.ok()) return keys.toApiError(false);
  for (int r = 0; r < keys.rows(); ++r) {
    std::string name(keys.get(r, 0));
    std::string table(keys.get(r, 2));
    if (keys.get(r, 1) == "p") {
      // Rows come in key order (k.i), so a composite key keeps its column order. A view that
      // borrows a key appears here under its own name.
      tables[table].primaryKey.emplace_back(keys.get(r, 3));
      continue;
    }
    std::string target(keys.get(r, 4));
    // A key over several columns spans adjacent rows, and a change of name, source or target
    // starts a new one. The name alone would not do: constraint names are unique only per table,
    // and a key lent to a view comes again under the view's name. Rows (a, x) and (b, y) of one
    // key give fromColumns {a, b} and toColumns {x, y}, paired by index.
    if (fks.empty() || fks.back().name != name || fks.back().fromTable != table ||
        fks.back().toTable != target) {
      fks.push_back({name, table, {}, std::move(target), {}});
    }
    fks.back().fromColumns.emplace_back(keys.get(r, 3));
    fks.back().toColumns.emplace_back(keys.get(r, 5));
  }

  std::vector<Function> functions;
  auto rows = connection.exec(kFunctionsSql);
  if (!rows.ok()) return rows.toApiError(false);
  std::string previousOid;
  std::vector<int> defaults;
  for (int r = 0; r < rows.rows(); ++r) {
    std::string oid(rows.get(r, 0));
    // The oid tells overloads apart where the name cannot. No oid reads as empty text, so the
    // first row starts a function.
    if (oid != previousOid) {
      previousOid = oid;
      Function f;
      f.name = rows.get(r, 1);
      f.isVolatile = rows.get(r, 2) == "v";
      f.returnsSet = rows.get(r, 3) == "t";
      f.returnsVoid = rows.get(r, 4) == "t";
      functions.push_back(std::move(f));
      // Kept parallel to `functions`, because which arguments have defaults is known only once all
      // of them are read.
      defaults.push_back(std::stoi(std::string(rows.get(r, 5))));
    }
    if (!rows.isNull(r, 6)) {
      functions.back().arguments.push_back(
          {std::string(rows.get(r, 7)), std::string(rows.get(r, 8)), false});
    }
  }
  // The last `pronargdefaults` input arguments are the ones with defaults.
  for (size_t i = 0; i < functions.size(); ++i) {
    auto& args = functions[i].arguments;
    for (size_t k = 0; k < args.size(); ++k) {
      // With 3 arguments and 1 default, k = 2 gives 3 - 2 = 1 <= 1, true, and k = 1 gives 2 <= 1,
      // false: only the last has a default.
      args[k].hasDefault = static_cast<int>(args.size() - k) <= defaults[i];
    }
  }
  std::vector<Table> tableList;
  for (auto& [_, t] : tables) tableList.push_back(std::move(t));
  return std::make_shared<const Catalog>(std::move(tableList), std::move(fks),
                                         std::move(functions));
}

const Table* Catalog::table(std::string_view name) const {
  auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

std::vector<const Function*> Catalog::functions(std::string_view name) const {
  std::vector<const Function*> out;
  auto [first, last] = functions_.equal_range(name);
  for (auto it = first; it != last; ++it) out.push_back(&it->second);
  return out;
}

ApiResult<std::shared_ptr<const Catalog>> CatalogCache::get(
    std::optional<std::chrono::milliseconds> refreshIfOlderThan) {
  // Held through the load as well, so threads that miss at the same moment wait for one reading
  // and can then use it.
  std::lock_guard lock(mutex_);
  auto now = std::chrono::steady_clock::now();
  // Without an age the cached catalogue is never stale. With one second, a catalogue read 400 ms
  // ago is kept and one read exactly a second ago is read again.
  bool stale = refreshIfOlderThan && now - loadedAt_ >= *refreshIfOlderThan;
  if (current_ && !stale) return current_;
  auto connection = pool_.acquire();
  auto loaded = Catalog::load(*connection);
  // Returning before the assignments leaves the previous catalogue and its time in place for later
  // calls.
  if (!loaded) return loaded.error();
  current_ = loaded.value();
  // The time from before the queries, so a change made while they ran counts as newer than the
  // catalogue.
  loadedAt_ = now;
  return current_;
}

}  // namespace devstack::rest
