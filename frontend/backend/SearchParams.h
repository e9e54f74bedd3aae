#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// An ordered list of query parameters with the semantics of the web's
// URLSearchParams, which the official client builds its addresses with:
// set() replaces the first entry of a name and drops the others, append() adds.
class SearchParams {
 public:
  void set(std::string_view name, std::string value);
  void append(std::string_view name, std::string value);
  std::optional<std::string> get(std::string_view name) const;
  bool empty() const { return entries_.empty(); }

  // name=value pairs joined by '&', each part form-encoded.
  std::string toString() const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space
// becomes '+', every other byte is percent-encoded.
std::string formEncode(std::string_view text);

}  // namespace kestrova
