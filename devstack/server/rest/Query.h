#pragma once

// A REST request's query string as a tree: what to select (with embedded
// relations), and per embedding level the filters, order and paging. Names
// here are still unchecked; SqlBuilder checks them against the catalogue.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devstack::rest {

struct SelectItem {
  enum class Kind { star, column, embed };
  Kind kind = Kind::column;
  std::string name;                // column, or relation (table or foreign-key column)
  std::string alias;               // output key; empty means `name`
  std::string cast;                // `col::type`
  std::vector<std::string> hints;  // `!fk` hints (constraint or column names)
  bool inner = false;              // `!inner`
  std::vector<SelectItem> children;

  const std::string& key() const { return alias.empty() ? name : alias; }
};

// One `column op value` test, or an and/or group of them.
struct FilterNode {
  enum class Kind { condition, all, any };
  Kind kind = Kind::condition;
  bool negated = false;
  std::string column;
  std::string op;                    // eq, neq, gt, ..., in, is, fts, ...
  std::string language;              // fts(config)
  std::string value;                 // single value
  std::vector<std::string> list;     // in.(...)
  std::vector<FilterNode> children;  // all / any
};

struct OrderTerm {
  std::string column;
  bool descending = false;
  std::optional<bool> nullsFirst;
};

// Filters, order and paging of one embedding level ("" is the top level,
// "chapters" or "chapters.lessons" an embedded one, named by alias or name).
struct Modifiers {
  std::vector<FilterNode> filters;  // ANDed
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  std::optional<long long> offset;
};

struct Query {
  std::vector<SelectItem> select;  // empty means `*`
  std::map<std::string, Modifiers> levels;
  std::vector<std::string> onConflict;
  std::optional<std::vector<std::string>> columns;
};

}  // namespace devstack::rest
