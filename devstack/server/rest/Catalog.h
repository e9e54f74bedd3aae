#pragma once

// What the REST layer knows of schema `public`: tables and views with their
// columns, primary and foreign keys, and callable functions. Read from
// pg_catalog, cached, and re-read when a name is not found (migrations of a
// test may add tables while the server runs).

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../ApiError.h"
#include "../Pg.h"

namespace devstack::rest {

struct Column {
  std::string name;
  std::string type;  // format_type(), safe to paste after '::'
};

struct ForeignKey {
  std::string name;
  std::string fromTable;
  std::vector<std::string> fromColumns;
  std::string toTable;
  std::vector<std::string> toColumns;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> primaryKey;
  const Column* column(std::string_view name) const;
};

struct Function {
  struct Argument {
    std::string name;
    std::string type;
    bool hasDefault = false;
  };
  std::string name;
  std::vector<Argument> arguments;
  bool returnsSet = false;
  bool returnsVoid = false;
  bool isVolatile = true;
};

class Catalog {
 public:
  Catalog(std::vector<Table> tables, std::vector<ForeignKey> foreignKeys,
          std::vector<Function> functions);
  static ApiResult<std::shared_ptr<const Catalog>> load(PgConnection& connection);

  const Table* table(std::string_view name) const;
  const std::vector<ForeignKey>& foreignKeys() const { return foreignKeys_; }
  std::vector<const Function*> functions(std::string_view name) const;

 private:
  std::map<std::string, Table, std::less<>> tables_;
  std::vector<ForeignKey> foreignKeys_;
  std::multimap<std::string, Function, std::less<>> functions_;
};

// The current catalogue, shared by request threads.
class CatalogCache {
 public:
  explicit CatalogCache(PgPool& pool) : pool_(pool) {}
  // The cached catalogue; with `refreshIfOlderThan`, re-read it first when
  // the cached one is at least that old (a name was missing).
  ApiResult<std::shared_ptr<const Catalog>> get(
      std::optional<std::chrono::milliseconds> refreshIfOlderThan = std::nullopt);

  // Runs `find` (Catalog -> ApiResult<T>) on the cached catalogue and, when it
  // fails, once more on a catalogue read again unless the cached one is less
  // than a second old: a table or function created since is found without a
  // restart. Answers the catalogue `find` succeeded on and what it found.
  template <class Find>
  auto lookUp(Find&& find) -> ApiResult<
      std::pair<std::shared_ptr<const Catalog>,
                std::decay_t<decltype(find(std::declval<const Catalog&>()).value())>>> {
    std::optional<ApiError> missing;
    for (bool reread : {false, true}) {
      auto cat = reread ? get(std::chrono::seconds(1)) : get();
      if (!cat) return cat.error();
      auto found = find(*cat.value());
      if (found) return std::pair{cat.value(), std::move(found.value())};
      missing = found.error();
    }
    return *missing;
  }

 private:
  PgPool& pool_;
  std::mutex mutex_;
  std::shared_ptr<const Catalog> current_;
  std::chrono::steady_clock::time_point loadedAt_;
};

}  // namespace devstack::rest
