#pragma once

// The filter operators of PostgREST's query grammar and the SQL each one
// becomes: the one list that the query parser accepts and the SQL builder
// translates.

#include <string_view>

namespace devstack::rest {

struct FilterOperator {
  enum class Form {
    binary,    // column <sql> value
    is,        // column IS NULL, NOT NULL, TRUE, FALSE or UNKNOWN
    in,        // column IN (values)
    pattern,   // column <sql> value, with `*` for `%`
    fullText,  // column @@ <sql>([language, ]value)
  };
  std::string_view name;
  Form form;
  std::string_view sql;  // the SQL operator, or the tsquery function
};

// The operator called `name`, or null when the grammar has none of that name.
const FilterOperator* findFilterOperator(std::string_view name);

}  // namespace devstack::rest
