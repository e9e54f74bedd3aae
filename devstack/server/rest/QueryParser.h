#pragma once

// Parses PostgREST's query-string grammar (select, filters, logic trees,
// order, limit, offset, on_conflict, columns). Anything it cannot read is a
// 400 PGRST100 error; it never guesses.

#include <string_view>

#include "../ApiError.h"
#include "../Http.h"
#include "Query.h"

namespace devstack::rest {

ApiResult<std::vector<SelectItem>> parseSelect(std::string_view text);
ApiResult<FilterNode> parseFilter(std::string column, std::string_view text);
ApiResult<FilterNode> parseLogicTree(bool all, bool negated, std::string_view text);
ApiResult<std::vector<OrderTerm>> parseOrder(std::string_view text);
ApiResult<std::vector<std::string>> parseColumnList(std::string_view text);

// The whole query string of a table request. Parameters it does not own
// (`apikey`) are skipped.
ApiResult<Query> parseQuery(const QueryParams& params);

}  // namespace devstack::rest
