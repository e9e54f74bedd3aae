/*
 * Turns a join's postgres_changes entry into a validated binding and tests changes against it. The
 * binding gets an id computed from its contents, which is also added to the echo of the client's
 * entry.
 */
#include "Channel.h"

#include <algorithm>
#include <cctype>

namespace devstack {

using nlohmann::json;

namespace {

// A stable id per distinct binding, as the hosted server derives its ids from
// the binding's contents.
std::int64_t bindingId(const std::string& event, const std::string& schema,
                       const std::optional<std::string>& table,
                       const std::optional<std::string>& filter) {
  // Unsigned arithmetic wraps at 32 bits, which the mixing relies on. The id depends on the order
  // of the mix calls below.
  std::uint32_t hash = 2166136261u;
  auto mix = [&](std::string_view text) {
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    // Ends each text with a byte that UTF-8 does not use, so "ab" then "c" is mixed differently
    // from "a" then "bc".
    hash = (hash ^ 0xff) * 16777619u;
  };
  mix(event);
  mix(schema);
  mix(table.value_or(""));
  mix(filter.value_or(""));
  // Clearing the top bit keeps the id within 31 bits and non-negative.
  return static_cast<std::int64_t>(hash & 0x7fffffff);
}

// wrongType is set but not cleared, so the caller can read several members and check the flag
// once.
std::optional<std::string> optionalText(const json& entry, const char* name, bool& wrongType) {
  auto it = entry.find(name);
  if (it == entry.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    wrongType = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

std::optional<Binding> Binding::fromJoin(const json& entry, std::string& reason) {
  if (!entry.is_object()) {
    reason = "Invalid postgres_changes binding";
    return std::nullopt;
  }
  bool wrongType = false;
  auto event = optionalText(entry, "event", wrongType);
  auto schema = optionalText(entry, "schema", wrongType);
  auto table = optionalText(entry, "table", wrongType);
  auto filter = optionalText(entry, "filter", wrongType);
  // The event is accepted in any letter case: "insert" becomes "INSERT". A missing event becomes
  // an empty text and is refused.
  std::string upper = event.value_or("");
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (wrongType || (upper != "*" && upper != "INSERT" && upper != "UPDATE" && upper != "DELETE")) {
    reason = "Invalid postgres_changes binding";
    return std::nullopt;
  }
  Binding binding;
  binding.event = upper;
  binding.schema = schema.value_or("public");
  // A table of "*" is stored as absent, so both spellings match alike and get the same id.
  if (table && *table != "*") binding.table = table;
  if (filter && !filter->empty()) {
    binding.filter = ChangeFilter::parse(*filter);
    if (!binding.filter) {
      reason = "Error parsing `filter` params: " + *filter;
      return std::nullopt;
    }
  }
  // The id uses the filter's original text, not its parsed form.
  binding.id = bindingId(binding.event, binding.schema, binding.table, filter);
  binding.echo = entry;
  binding.echo["id"] = binding.id;
  return binding;
}

bool Binding::matches(const Change& change, const json& row) const {
  if (schema != "*" && schema != change.schema) return false;
  if (table && *table != change.table) return false;
  if (event != "*" && event != change.type) return false;
  // Without a filter the row is not examined; with one, a row that is not an object does not
  // match.
  return !filter || (row.is_object() && filter->matches(row));
}

}  // namespace devstack
