#pragma once

// The one-condition filters a postgres_changes binding may carry, in the
// PostgREST-like form `column=op.value` with op one of eq, neq, lt, lte, gt,
// gte and in (`column=in.(a,b)`).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devstack {

class ChangeFilter {
 public:
  // Nothing when the text is not a filter of that form.
  static std::optional<ChangeFilter> parse(std::string_view text);

  // Whether the row image satisfies the condition. A column the image lacks,
  // or a null in it, satisfies nothing, as in SQL.
  bool matches(const nlohmann::json& row) const;

 private:
  enum class Op { eq, neq, lt, lte, gt, gte, in };

  std::string column_;
  Op op_ = Op::eq;
  std::vector<std::string> values_;
};

}  // namespace devstack
