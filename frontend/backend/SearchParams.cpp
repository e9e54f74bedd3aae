/*
 * Keeps the parameters as a flat list of pairs, so order and repeated names survive until
 * toString() encodes them. Lookups scan from the front and compare names exactly, before any
 * encoding.
 */
#include "frontend/backend/SearchParams.h"

#include <algorithm>

namespace kestrova {

void SearchParams::set(std::string_view name, std::string value) {
  auto first = std::ranges::find_if(entries_, [&](const auto& e) { return e.first == name; });
  if (first == entries_.end()) {
    entries_.emplace_back(std::string(name), std::move(value));
    return;
  }
  first->second = std::move(value);
  // Starts after the entry just written, which therefore keeps its place. With a=1, b=2, a=3,
  // setting a to 9 leaves a=9, b=2.
  auto rest =
      std::remove_if(first + 1, entries_.end(), [&](const auto& e) { return e.first == name; });
  entries_.erase(rest, entries_.end());
}

void SearchParams::append(std::string_view name, std::string value) {
  entries_.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> SearchParams::get(std::string_view name) const {
  auto it = std::ranges::find_if(entries_, [&](const auto& e) { return e.first == name; });
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::string SearchParams::toString() const {
  std::string out;
  for (const auto& [name, value] : entries_) {
    if (!out.empty()) out += '&';
    out += formEncode(name);
    out += '=';
    out += formEncode(value);
  }
  return out;
}

std::string formEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so bytes from 0x80 up give a valid index into hex below.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High four bits first: '&' is 0x26 and becomes %26.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace kestrova
