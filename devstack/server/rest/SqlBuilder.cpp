/*
 * Writes the PostgreSQL statements for reads, writes and function calls, and picks the function
 * overload that fits the given arguments. Each public builder creates one Build, which gathers
 * parameters and aliases while its methods return fragments of SQL text that refer to them.
 * Selecting and filtering walk the same tree of embeddings and record the levels they reach, so
 * the check for stray modifiers has to come after them. Statements that return rows share one
 * shape, a single row of JSON body, row count and total, while the others are marked as commands.
 */
#include "SqlBuilder.h"

#include <algorithm>
#include <set>

#include "FilterOperator.h"
#include "Relationship.h"

namespace devstack::rest {
namespace {

// Holds the parameters and aliases of one statement while it is built.
// Failures are thrown as ApiError inside this file and returned by the public
// functions.
class Build {
 public:
  // Keeps references only, so the catalog and the query must outlive the Build.
  Build(const Catalog& catalog, const Query& query) : catalog_(catalog), query_(query) {}

  // Returns the placeholder for the value just added, "$1" for the first. Numbers refer to
  // positions in params, so fragments may be put together in any order and a fragment may appear
  // twice.
  std::string param(std::string value) {
    statement.params.emplace_back(std::move(value));
    return "$" + std::to_string(statement.params.size());
  }

  // Fresh for every embedding, which keeps a table embedded in itself apart from its parent. The
  // counter starts at 1 because t0 is the top-level table.
  std::string alias() { return "t" + std::to_string(next_++); }

  static std::string tableSql(const Table& table) { return "public." + quoteIdent(table.name); }

  // Names from the request reach the SQL only after they were found in the catalog.
  static const Column& column(const Table& table, const std::string& name) {
    if (const Column* c = table.column(name)) return *c;
    throw ApiError{400, "42703", "column " + table.name + "." + name + " does not exist"};
  }

  std::string columnSql(const Table& table, const std::string& alias, const std::string& name) {
    return alias + "." + quoteIdent(column(table, name).name);
  }

  // The select list of one level, with embedded relations as subqueries.
  std::string selectList(const Table& table, const std::string& alias,
                         const std::vector<SelectItem>& items, const std::string& path) {
    if (items.empty()) return alias + ".*";
    std::string out;
    auto add = [&](const std::string& expression) {
      if (!out.empty()) out += ", ";
      out += expression;
    };
    for (const auto& item : items) {
      switch (item.kind) {
        case SelectItem::Kind::star:
          add(alias + ".*");
          break;
        case SelectItem::Kind::column: {
          std::string expression = columnSql(table, alias, item.name);
          if (!item.cast.empty()) expression += "::" + quoteIdent(item.cast);
          add(expression + " AS " + quoteIdent(item.key()));
          break;
        }
        case SelectItem::Kind::embed:
          // An embedding without children adds no output column, but with `!inner` it still
          // narrows the rows through `where`.
          if (!item.children.empty()) {
            add(embedded(table, alias, item, childPath(path, item)) + " AS " +
                quoteIdent(item.key()));
          }
          break;
      }
    }
    return out.empty() ? "NULL AS \"\"" : out;
  }

  // WHERE terms of a level: its own filters plus the `!inner` embeddings.
  std::string where(const Table& table, const std::string& alias,
                    const std::vector<SelectItem>& items, const std::string& path) {
    std::vector<std::string> terms;
    // The level's own filters come first. For an embedding that is both shown and `!inner`, this
    // runs once for its subquery and once for the EXISTS test, so its values are bound twice.
    if (auto it = query_.levels.find(path); it != query_.levels.end()) {
      for (const auto& f : it->second.filters) terms.push_back(filter(table, alias, f));
    }
    for (const auto& item : items) {
      if (item.kind != SelectItem::Kind::embed || !item.inner) continue;
      auto relation = relationship(table, item);
      // `this->` is needed because the parameter of the same name hides the method.
      std::string child = this->alias();
      std::string childPathName = childPath(path, item);
      visited_.insert(childPathName);
      std::string sql = "EXISTS (SELECT 1 FROM " + tableSql(*relation.target) + " AS " + child +
                        " WHERE " + joinSql(relation, alias, child);
      // Nested `!inner` embeddings recurse, so a parent row stays only if a child row exists that
      // passes its own filters and has the required grandchildren.
      auto inner = where(*relation.target, child, item.children, childPathName);
      if (!inner.empty()) sql += " AND " + inner;
      terms.push_back(sql + ")");
    }
    std::string out;
    // Joining with a bare AND works because `filter` puts its groups in parentheses. An empty
    // result means no condition, and callers add WHERE or AND themselves.
    for (const auto& t : terms) out += (out.empty() ? "" : " AND ") + t;
    return out;
  }

  std::string orderAndPage(const Table& table, const std::string& alias, const std::string& path) {
    auto it = query_.levels.find(path);
    if (it == query_.levels.end()) return "";
    const Modifiers& m = it->second;
    std::string out;
    for (const auto& term : m.order) {
      out += out.empty() ? " ORDER BY " : ", ";
      out += columnSql(table, alias, term.column) + (term.descending ? " DESC" : " ASC");
      // Without an explicit choice PostgreSQL's default applies: nulls last when ascending, first
      // when descending.
      if (term.nullsFirst) out += *term.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
    }
    if (m.limit) out += " LIMIT " + std::to_string(*m.limit);
    if (m.offset) out += " OFFSET " + std::to_string(*m.offset);
    return out;
  }

  std::string filter(const Table& table, const std::string& alias, const FilterNode& node) {
    std::string sql;
    // A group becomes a parenthesised list: an `or` of a = 1 and b = 2 gives (t0.a = $1 OR t0.b =
    // $2). The parentheses keep the OR from mixing with the ANDs around it.
    if (node.kind != FilterNode::Kind::condition) {
      const char* joiner = node.kind == FilterNode::Kind::all ? " AND " : " OR ";
      for (const auto& child : node.children) {
        sql += (sql.empty() ? "" : joiner) + filter(table, alias, child);
      }
      sql = "(" + sql + ")";
    } else {
      sql = condition(table, alias, node);
    }
    // NOT binds more loosely than comparisons, IN and IS but more tightly than AND, so a single
    // condition needs no parentheses of its own.
    return node.negated ? "NOT " + sql : sql;
  }

  std::string condition(const Table& table, const std::string& alias, const FilterNode& node) {
    const FilterOperator* op = findFilterOperator(node.op);
    if (!op) throw ApiError{400, "PGRST100", "unknown filter operator \"" + node.op + "\""};
    std::string col = columnSql(table, alias, node.column);
    const std::string sql(op->sql);
    switch (op->form) {
      case FilterOperator::Form::is:
        // IS takes keywords, not parameters, so the value is mapped to fixed text; anything
        // besides these four becomes UNKNOWN.
        if (node.value == "null") return col + " IS NULL";
        if (node.value == "not_null") return col + " IS NOT NULL";
        if (node.value == "true") return col + " IS TRUE";
        if (node.value == "false") return col + " IS FALSE";
        return col + " IS UNKNOWN";
      case FilterOperator::Form::in: {
        // PostgreSQL does not accept `IN ()`. FALSE says the same thing, and negated it matches
        // every row.
        if (node.list.empty()) return "FALSE";
        std::string list;
        // One parameter per element: three values give IN ($1, $2, $3).
        for (const auto& v : node.list) list += (list.empty() ? "" : ", ") + param(v);
        return col + " IN (" + list + ")";
      }
      case FilterOperator::Form::pattern: {
        std::string pattern = node.value;
        // The request's wildcard is `*`, so "jo*" is bound as "jo%".
        std::replace(pattern.begin(), pattern.end(), '*', '%');
        return col + " " + sql + " " + param(pattern);
      }
      case FilterOperator::Form::fullText: {
        std::string args = param(node.value);
        // The search text was bound first, so the language gets the higher number yet stands first
        // in the call, as in ($2::regconfig, $1).
        if (!node.language.empty()) args = param(node.language) + "::regconfig, " + args;
        return col + " @@ " + sql + "(" + args + ")";
      }
      case FilterOperator::Form::binary:
        break;
    }
    return col + " " + sql + " " + param(node.value);
  }

  // Changes a returned error into a throw, so that it leaves the recursion and is caught in
  // `guarded`.
  Relationship relationship(const Table& parent, const SelectItem& embed) {
    auto resolved = resolveRelationship(catalog_, parent, embed);
    if (!resolved) throw resolved.error();
    return resolved.value();
  }

  // A composite key yields one equality per column pair, joined with AND; a teacher_id pointing at
  // id gives t1.id = t0.teacher_id.
  static std::string joinSql(const Relationship& r, const std::string& parentAlias,
                             const std::string& childAlias) {
    std::string out;
    for (const auto& [parentColumn, childColumn] : r.joins) {
      out += (out.empty() ? "" : " AND ") + childAlias + "." + quoteIdent(childColumn) + " = " +
             parentAlias + "." + quoteIdent(parentColumn);
    }
    return out;
  }

  // Builds a subquery correlated with the parent row, so its filters, order and limit apply per
  // parent and not to the result as a whole.
  std::string embedded(const Table& parent, const std::string& parentAlias, const SelectItem& item,
                       const std::string& path) {
    auto relation = relationship(parent, item);
    visited_.insert(path);
    const Table& target = *relation.target;
    std::string child = alias();
    // The wrapping query needs a name of its own; child t3 gets s3, which stays unique because the
    // number is.
    std::string rows = "s" + child.substr(1);
    std::string sql = "SELECT " + selectList(target, child, item.children, path) + " FROM " +
                      tableSql(target) + " AS " + child + " WHERE " +
                      joinSql(relation, parentAlias, child);
    auto filters = where(target, child, item.children, path);
    if (!filters.empty()) sql += " AND " + filters;
    // Ordering and paging happen inside, before the rows are aggregated, so the array holds only
    // the wanted rows in the wanted order.
    sql += orderAndPage(target, child, path);
    // As a scalar subquery it gives NULL when no row matches, and PostgreSQL raises an error if
    // more than one does.
    if (relation.toOne)
      return "(SELECT row_to_json(" + rows + ") FROM (" + sql + ") AS " + rows + ")";
    return "(SELECT " + jsonRows(rows, false) + " FROM (" + sql + ") AS " + rows + ")";
  }

  // Dots separate the levels, so a teacher inside courses is "courses.teacher"; these are the keys
  // of query_.levels.
  static std::string childPath(const std::string& path, const SelectItem& item) {
    return path.empty() ? item.key() : path + "." + item.key();
  }

  // Every modifier must name a level this request embeds.
  void checkLevels() const {
    // Call this only after selectList and `where`, which fill visited_. The empty path is exempt
    // because the top level always exists.
    for (const auto& [path, _] : query_.levels) {
      if (!path.empty() && !visited_.contains(path)) {
        throw ApiError{400, "PGRST108",
                       "'" + path + "' is not an embedded resource in this request", nullptr,
                       "Verify that '" + path + "' is included in the 'select' query parameter."};
      }
    }
  }

  // The rows of `alias` as one JSON value: an array (empty when there are
  // none) or, for a single object, the first row (null when there is none).
  static std::string jsonRows(const std::string& alias, bool single) {
    // json_agg over no rows is NULL, not an empty array, hence the coalesce.
    return single ? "(json_agg(" + alias + ") -> 0)" : "coalesce(json_agg(" + alias + "), '[]')";
  }

  // Wraps the rows of `source` (a subquery in parentheses or a set-returning
  // call) in the (body, rows, total) answer.
  static std::string answer(const std::string& source, bool single, const std::string& total) {
    // The count covers all rows of the source even when only the first is shown, which lets the
    // caller of the statement notice that a single object was not single.
    return "SELECT " + jsonRows("s0", single) + "::text, count(*), " + total + " FROM " + source +
           " AS s0";
  }

  // The write runs in a CTE that is read back as t0, so the same select list works as for a read.
  // RETURNING names t0.* to leave out the columns of an UPDATE's FROM source.
  std::string returning(const Table& table, const std::string& write, bool single) {
    std::string list = selectList(table, "t0", query_.select, "");
    checkLevels();
    return "WITH w AS (" + write + " RETURNING t0.*) " +
           answer("(SELECT " + list + " FROM w AS t0)", single, "NULL::bigint");
  }

  // An UPDATE or DELETE of `t0` narrowed by the request's filters, answered
  // with its rows when they are wanted.
  Statement filteredWrite(const Table& table, std::string sql, const WriteOptions& options) {
    // The select items are left out, so `!inner` embeddings do not narrow a write. With no filters
    // there is no WHERE, and the statement applies to every row the caller's role may change.
    std::string filters = where(table, "t0", {}, "");
    if (!filters.empty()) sql += " WHERE " + filters;
    if (options.returnRows) {
      statement.sql = returning(table, sql, options.single);
    } else {
      checkLevels();
      statement.kind = Statement::Kind::command;
      statement.sql = std::move(sql);
    }
    // Moves the statement out, so the Build must not be used afterwards.
    return std::move(statement);
  }

  const Catalog& catalog_;
  const Query& query_;
  Statement statement;

 private:
  int next_ = 1;
  // Paths of the embeddings reached so far.
  std::set<std::string> visited_;
};

// The boundary between throwing and returning: only ApiError is turned into a result, and other
// exceptions pass through.
template <class Fn>
ApiResult<Statement> guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const ApiError& error) {
    return error;
  }
}

// For names in a request body or the `columns` list; unknown names in filters, ordering or
// selections are reported by Build::column instead.
ApiError missingColumn(const Table& table, const std::string& name) {
  return ApiError{
      400, "PGRST204",
      "Could not find the '" + name + "' column of '" + table.name + "' in the schema cache"};
}

}  // namespace

ApiResult<Statement> SqlBuilder::read(const Table& table, const Query& query,
                                      ReadOptions options) const {
  return guarded([&] {
    Build b(catalog_, query);
    std::string list = b.selectList(table, "t0", query.select, "");
    std::string filters = b.where(table, "t0", query.select, "");
    std::string whereSql = filters.empty() ? "" : " WHERE " + filters;
    std::string from = " FROM " + Build::tableSql(table) + " AS t0" + whereSql;
    // Reuses the FROM and WHERE text with the same placeholders, so nothing is bound again. It has
    // no LIMIT or OFFSET and therefore counts every matching row, not just the page.
    std::string total = options.countTotal ? "(SELECT count(*)" + from + ")" : "NULL::bigint";
    b.statement.sql = b.answer("(SELECT " + list + from + b.orderAndPage(table, "t0", "") + ")",
                               options.single, total);
    // Comes last, once the list and the filters have recorded the embedded levels.
    b.checkLevels();
    return std::move(b.statement);
  });
}

ApiResult<Statement> SqlBuilder::insert(const Table& table, const Query& query,
                                        const nlohmann::json& body, WriteOptions options) const {
  return guarded([&] {
    if (!body.is_object() && !body.is_array()) {
      throw ApiError{400, "PGRST102", "Empty or invalid json"};
    }
    // A lone object is treated as an array of one, so the rest handles a single case.
    nlohmann::json rows = body.is_array() ? body : nlohmann::json::array({body});
    for (const auto& row : rows) {
      if (!row.is_object()) throw ApiError{400, "PGRST102", "Empty or invalid json"};
    }
    Build b(catalog_, query);
    // An empty array is a valid request that inserts nothing, so there is no SQL to run.
    if (rows.empty()) return Statement{Statement::Kind::none, "", {}};

    std::vector<std::string> columns;
    bool holes = false;  // some row lacks a listed column
    // An explicit list lets rows differ: keys outside it are ignored, and missing ones are noted
    // as holes.
    if (query.columns) {
      columns = *query.columns;
      for (const auto& row : rows) {
        for (const auto& c : columns) holes = holes || !row.contains(c);
      }
    } else {
      for (const auto& [key, _] : rows.front().items()) columns.push_back(key);
      for (const auto& row : rows) {
        // Without a list, the first row sets the columns. Equal size plus every column present
        // means equal key sets, since an object has no duplicate keys.
        if (row.size() != columns.size() ||
            !std::all_of(columns.begin(), columns.end(),
                         [&](const std::string& c) { return row.contains(c); })) {
          throw ApiError{400, "PGRST102", "All object keys must match"};
        }
      }
    }
    for (const auto& c : columns) {
      if (!table.column(c)) throw missingColumn(table, c);
    }
    std::string target = Build::tableSql(table);
    std::string sql = "INSERT INTO " + target + " AS t0";
    if (columns.empty()) {
      // DEFAULT VALUES inserts exactly one row, so several empty objects cannot be expressed with
      // it.
      if (rows.size() > 1) throw ApiError{400, "PGRST102", "All object keys must match"};
      sql += " DEFAULT VALUES";
    } else {
      std::string names;
      for (const auto& c : columns) names += (names.empty() ? "" : ", ") + quoteIdent(c);
      sql += " (" + names + ")";
      if (holes && options.missingDefault) {
        // Only a VALUES list can say DEFAULT for one row and a value for the next.
        std::string values;
        // Each row is bound once and its record is repeated in every cell. With columns a and b, a
        // row holding only a becomes ((json_populate_record(...$1...)).a, DEFAULT).
        for (const auto& row : rows) {
          std::string record =
              "json_populate_record(NULL::" + target + ", " + b.param(row.dump()) + "::json)";
          std::string cells;
          for (const auto& c : columns) {
            cells += cells.empty() ? "" : ", ";
            cells += row.contains(c) ? "(" + record + ")." + quoteIdent(c) : "DEFAULT";
          }
          values += (values.empty() ? "" : ", ") + ("(" + cells + ")");
        }
        sql += " VALUES " + values;
      } else {
        // The whole array travels as one parameter, and PostgreSQL converts each value to its
        // column's type. A missing key becomes NULL here, not the column default.
        sql += " SELECT " + names + " FROM json_populate_recordset(NULL::" + target + ", " +
               b.param(rows.dump()) + "::json)";
      }
    }
    if (options.onConflict != WriteOptions::OnConflict::error) {
      std::vector<std::string> keys =
          query.onConflict.empty() ? table.primaryKey : query.onConflict;
      if (keys.empty()) {
        throw ApiError{400, "PGRST100",
                       "on_conflict is required for a table without a primary key"};
      }
      std::string keyList;
      for (const auto& k : keys)
        keyList += (keyList.empty() ? "" : ", ") + quoteIdent(Build::column(table, k).name);
      sql += " ON CONFLICT (" + keyList + ")";
      std::string updates;
      for (const auto& c : columns) {
        updates += (updates.empty() ? "" : ", ") + quoteIdent(c) + " = EXCLUDED." + quoteIdent(c);
      }
      // An insert of an empty object has no columns to update, and DO UPDATE needs at least one
      // assignment. Rows skipped by DO NOTHING are also absent from RETURNING.
      if (options.onConflict == WriteOptions::OnConflict::ignore || updates.empty()) {
        sql += " DO NOTHING";
      } else {
        sql += " DO UPDATE SET " + updates;
      }
    }
    if (options.returnRows) {
      b.statement.sql = b.returning(table, sql, options.single);
    } else {
      b.statement.kind = Statement::Kind::command;
      b.statement.sql = sql;
    }
    return std::move(b.statement);
  });
}

ApiResult<Statement> SqlBuilder::update(const Table& table, const Query& query,
                                        const nlohmann::json& body, WriteOptions options) const {
  return guarded([&] {
    if (!body.is_object()) throw ApiError{400, "PGRST102", "Empty or invalid json"};
    Build b(catalog_, query);
    // SET needs at least one assignment, so an empty object means that nothing is run.
    if (body.empty()) return Statement{Statement::Kind::none, "", {}};
    std::string target = Build::tableSql(table);
    std::string sets;
    for (const auto& [key, _] : body.items()) {
      if (!table.column(key)) throw missingColumn(table, key);
      // Only the keys present are assigned, so absent columns keep their values even though p
      // carries them as NULL. The left side stays unqualified because PostgreSQL allows no table
      // alias there.
      sets += (sets.empty() ? "" : ", ") + quoteIdent(key) + " = p." + quoteIdent(key);
    }
    std::string sql = "UPDATE " + target + " AS t0 SET " + sets +
                      " FROM json_populate_record(NULL::" + target + ", " + b.param(body.dump()) +
                      "::json) AS p";
    // The body is already bound as $1, so filter values follow from $2. Filters name their columns
    // through t0, as p has columns of the same names.
    return b.filteredWrite(table, std::move(sql), options);
  });
}

ApiResult<Statement> SqlBuilder::remove(const Table& table, const Query& query,
                                        WriteOptions options) const {
  return guarded([&] {
    Build b(catalog_, query);
    return b.filteredWrite(table, "DELETE FROM " + Build::tableSql(table) + " AS t0", options);
  });
}

// Takes the first overload in catalog order that fits. For f(a, b with a default), the arguments
// {a} fit, {b} lacks a, and {a, c} has one too many.
ApiResult<const Function*> pickFunction(const Catalog& catalog, const std::string& name,
                                        const nlohmann::json& arguments) {
  for (const Function* f : catalog.functions(name)) {
    // Every argument given must be a parameter of the function.
    bool fits = std::all_of(arguments.items().begin(), arguments.items().end(), [&](const auto& a) {
      return std::any_of(f->arguments.begin(), f->arguments.end(),
                         [&](const auto& p) { return p.name == a.key(); });
    });
    // Every parameter that was not given must have a default.
    fits = fits && std::all_of(f->arguments.begin(), f->arguments.end(), [&](const auto& p) {
             return p.hasDefault || arguments.contains(p.name);
           });
    if (fits) return f;
  }
  // No overload fits, so the error spells out the call as it was requested, with the argument
  // names only.
  std::string names;
  for (const auto& [key, _] : arguments.items()) names += (names.empty() ? "" : ", ") + key;
  std::string signature = "public." + name + (names.empty() ? "" : "(" + names + ")");
  return ApiError{
      404, "PGRST202",
      "Could not find the function " + signature + (names.empty() ? " without parameters" : "") +
          " in the schema cache",
      "Searched for the function " + signature +
          (names.empty()
               ? " without parameters"
               : " with parameter" + std::string(arguments.size() > 1 ? "s " : " ") + names) +
          " or with a single unnamed json/jsonb parameter, but no matches were found in "
          "the schema cache."};
}

ApiResult<Statement> SqlBuilder::call(const Function& function, const nlohmann::json& arguments,
                                      bool single) const {
  return guarded([&] {
    // Build needs a query to refer to; this empty one is declared first so that it outlives it.
    Query none;
    Build b(catalog_, none);
    std::string args;
    for (const auto& p : function.arguments) {
      auto it = arguments.find(p.name);
      // Arguments are passed by name, so one that was left out can simply be skipped and takes its
      // default.
      if (it == arguments.end()) continue;
      std::string value;
      // A JSON null is bound as SQL NULL; dumping it would pass the text "null".
      if (it->is_null()) {
        b.statement.params.emplace_back(std::nullopt);
        value = "$" + std::to_string(b.statement.params.size());
      } else {
        // Strings are bound without their JSON quotes and everything else as JSON text, so 5
        // becomes "5"; the cast added below gives it the parameter's type.
        value = b.param(it->is_string() ? it->get<std::string>() : it->dump());
      }
      args += (args.empty() ? "" : ", ") + quoteIdent(p.name) + " => " + value + "::" + p.type;
    }
    std::string call = "public." + quoteIdent(function.name) + "(" + args + ")";
    if (function.returnsVoid) {
      b.statement.kind = Statement::Kind::command;
      b.statement.sql = "SELECT " + call;
    } else if (function.returnsSet) {
      // For a set of plain values the alias s0 also names the only column, so the numbers 1 and 2
      // come back as [1, 2].
      b.statement.sql = Build::answer(call, single, "NULL::bigint");
    } else {
      // Matches the three columns of `answer` with a fixed row count of 1. A NULL result stays
      // NULL and not JSON text.
      b.statement.sql = "SELECT to_json(" + call + ")::text, 1, NULL::bigint";
    }
    return std::move(b.statement);
  });
}

}  // namespace devstack::rest
