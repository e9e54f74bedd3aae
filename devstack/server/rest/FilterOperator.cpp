/*
 * Maps the operator names of the query string to their SQL and to the form that tells the parser
 * how to read the value after them.
 */
#include "FilterOperator.h"

#include <algorithm>
#include <array>

namespace devstack::rest {
namespace {

using Form = FilterOperator::Form;

// The array takes its size from its entries, so a new operator needs only a line here. Its form
// decides what the parser accepts: `in` takes a parenthesised list, `fullText` may carry a
// language, and `is` allows a few fixed words.
constexpr std::array kOperators = {
    FilterOperator{"eq", Form::binary, "="},
    FilterOperator{"neq", Form::binary, "<>"},
    FilterOperator{"gt", Form::binary, ">"},
    FilterOperator{"gte", Form::binary, ">="},
    FilterOperator{"lt", Form::binary, "<"},
    FilterOperator{"lte", Form::binary, "<="},
    FilterOperator{"like", Form::pattern, "LIKE"},
    FilterOperator{"ilike", Form::pattern, "ILIKE"},
    FilterOperator{"match", Form::binary, "~"},
    FilterOperator{"imatch", Form::binary, "~*"},
    FilterOperator{"is", Form::is, "IS"},
    FilterOperator{"isdistinct", Form::binary, "IS DISTINCT FROM"},
    FilterOperator{"in", Form::in, "IN"},
    FilterOperator{"cs", Form::binary, "@>"},
    FilterOperator{"cd", Form::binary, "<@"},
    FilterOperator{"ov", Form::binary, "&&"},
    FilterOperator{"sl", Form::binary, "<<"},
    FilterOperator{"sr", Form::binary, ">>"},
    FilterOperator{"nxr", Form::binary, "&<"},
    FilterOperator{"nxl", Form::binary, "&>"},
    FilterOperator{"adj", Form::binary, "-|-"},
    FilterOperator{"fts", Form::fullText, "to_tsquery"},
    FilterOperator{"plfts", Form::fullText, "plainto_tsquery"},
    FilterOperator{"phfts", Form::fullText, "phraseto_tsquery"},
    FilterOperator{"wfts", Form::fullText, "websearch_to_tsquery"},
};

}  // namespace

const FilterOperator* findFilterOperator(std::string_view name) {
  // Names match whole and case-sensitively, so "EQ" finds nothing. The pointer goes into a
  // constant array and stays valid for the life of the program.
  const auto it = std::find_if(kOperators.begin(), kOperators.end(),
                               [&](const FilterOperator& op) { return op.name == name; });
  return it == kOperators.end() ? nullptr : &*it;
}

}  // namespace devstack::rest
