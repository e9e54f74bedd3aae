/*
 * Parses a one-condition filter once and then tests row images against it. The operand is kept as
 * text, and the type of the row's value decides at match time whether the two compare as numbers
 * or as strings. A plain operator stores one operand and `in` stores a list, which matches()
 * relies on.
 */
#include "ChangeFilter.h"

#include <array>
#include <charconv>
#include <utility>

namespace devstack {

using nlohmann::json;

namespace {

// The row value as PostgREST would compare it: the text of the value.
std::string textOf(const json& value) {
  // dump() would quote a string; for other types it gives the plain form, such as true or 12.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<double> numberOf(std::string_view text) {
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text has to be a number: "12" is one, while "12abc" and an empty text are not.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Negative, zero or positive like strcmp; numbers compare as numbers.
int compare(const json& value, const std::string& operand) {
  if (value.is_number()) {
    if (auto number = numberOf(operand)) {
      double v = value.get<double>();
      return v < *number ? -1 : (v > *number ? 1 : 0);
    }
  }
  return textOf(value).compare(operand);
}

// Splits at commas and then strips a surrounding pair of quotes, so a,"b" gives a and b. An empty
// list gives no values, and a trailing comma adds none.
std::vector<std::string> listValues(std::string_view list) {
  std::vector<std::string> values;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
      item = item.substr(1, item.size() - 2);
    }
    values.emplace_back(item);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return values;
}

}  // namespace

std::optional<ChangeFilter> ChangeFilter::parse(std::string_view text) {
  std::size_t equals = text.find('=');
  // The search for the dot starts at the equals sign, and later dots belong to the operand:
  // price=gte.10.5 gives column price, operator gte and operand 10.5.
  std::size_t dot = text.find('.', equals == std::string_view::npos ? 0 : equals);
  if (equals == std::string_view::npos || equals == 0 || dot == std::string_view::npos) {
    return std::nullopt;
  }
  static constexpr std::array<std::pair<std::string_view, Op>, 7> kOps = {{{"eq", Op::eq},
                                                                           {"neq", Op::neq},
                                                                           {"lt", Op::lt},
                                                                           {"lte", Op::lte},
                                                                           {"gt", Op::gt},
                                                                           {"gte", Op::gte},
                                                                           {"in", Op::in}}};
  std::string_view opText = text.substr(equals + 1, dot - equals - 1);
  std::string_view value = text.substr(dot + 1);
  ChangeFilter filter;
  filter.column_ = std::string(text.substr(0, equals));
  bool known = false;
  for (auto [name, op] : kOps) {
    if (name == opText) {
      filter.op_ = op;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  if (filter.op_ == Op::in) {
    // The length check keeps a lone parenthesis from being read as both ends.
    if (value.size() < 2 || value.front() != '(' || value.back() != ')') return std::nullopt;
    filter.values_ = listValues(value.substr(1, value.size() - 2));
    // An empty list is refused, and the cap bounds the comparisons one row can cost.
    if (filter.values_.empty() || filter.values_.size() > 100) return std::nullopt;
  } else {
    filter.values_.emplace_back(value);
  }
  return filter;
}

bool ChangeFilter::matches(const json& row) const {
  auto it = row.find(column_);
  // This comes before the operator is looked at, so neq does not match a null either.
  if (it == row.end() || it->is_null()) return false;
  const json& value = *it;
  switch (op_) {
    case Op::eq:
      // parse() stores exactly one value for the operators other than `in`, so index 0 exists.
      return compare(value, values_[0]) == 0;
    case Op::neq:
      return compare(value, values_[0]) != 0;
    case Op::lt:
      return compare(value, values_[0]) < 0;
    case Op::lte:
      return compare(value, values_[0]) <= 0;
    case Op::gt:
      return compare(value, values_[0]) > 0;
    case Op::gte:
      return compare(value, values_[0]) >= 0;
    case Op::in:
      for (const auto& candidate : values_) {
        if (compare(value, candidate) == 0) return true;
      }
      return false;
  }
  return false;
}

}  // namespace devstack
