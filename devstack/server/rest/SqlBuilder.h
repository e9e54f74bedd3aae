#pragma once

// Turns a parsed request into one SQL statement. Every name is looked up in
// the catalogue and quoted; every value becomes a parameter. Statements that
// return rows yield one row: (JSON body text, number of rows, total count or
// NULL), so embedded selects come back from the database ready to send.

#include <nlohmann/json.hpp>
#include <string>

#include "../ApiError.h"
#include "../Pg.h"
#include "Catalog.h"
#include "Query.h"

namespace devstack::rest {

struct Statement {
  enum class Kind {
    rows,     // yields (body, row count, total)
    command,  // a write without returned rows: count from the command tag
    none,     // nothing to do (an empty insert or update)
  };
  Kind kind = Kind::rows;
  std::string sql;
  PgParams params;
};

struct ReadOptions {
  bool single = false;
  bool countTotal = false;
};

struct WriteOptions {
  bool single = false;
  bool returnRows = false;  // return=representation
  enum class OnConflict { error, merge, ignore } onConflict = OnConflict::error;
  bool missingDefault = false;
};

class SqlBuilder {
 public:
  explicit SqlBuilder(const Catalog& catalog) : catalog_(catalog) {}

  ApiResult<Statement> read(const Table& table, const Query& query, ReadOptions options) const;
  ApiResult<Statement> insert(const Table& table, const Query& query, const nlohmann::json& body,
                              WriteOptions options) const;
  ApiResult<Statement> update(const Table& table, const Query& query, const nlohmann::json& body,
                              WriteOptions options) const;
  ApiResult<Statement> remove(const Table& table, const Query& query, WriteOptions options) const;
  // `arguments` is the JSON object of named arguments.
  ApiResult<Statement> call(const Function& function, const nlohmann::json& arguments,
                            bool single) const;

 private:
  const Catalog& catalog_;
};

// The overload of `name` that takes exactly the given argument names (those
// left out must have defaults), or a 404 PGRST202.
ApiResult<const Function*> pickFunction(const Catalog& catalog, const std::string& name,
                                        const nlohmann::json& arguments);

}  // namespace devstack::rest
