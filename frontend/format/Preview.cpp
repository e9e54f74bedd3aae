#include "frontend/format/Preview.h"

#include <functional>

#include "frontend/format/TextScan.h"

namespace kestrova::format {

namespace {

constexpr auto npos = std::string_view::npos;

// Rewrites s left to right: at each index `match` either consumes a piece
// (returning the index after it, having appended its replacement) or returns
// npos, in which case the byte is copied unchanged.
std::string rewrite(
    std::string_view s,
    const std::function<std::size_t(std::string_view, std::size_t, std::string&)>& match) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t next = match(s, i, out);
    if (next != npos) {
      i = next;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// One to six "#" and the white space after them.
std::size_t headingMark(std::string_view s, std::size_t i, std::string&) {
  std::size_t end = i;
  while (end < s.size() && s[end] == '#') ++end;
  if (end == i || end - i > 6 || !whitespaceAt(s, end)) return npos;
  return skipWhitespace(s, end);
}

// ![alt](address), alternative text and address possibly empty: removed whole.
std::size_t image(std::string_view s, std::size_t i, std::string&) {
  if (!s.substr(i).starts_with("![")) return npos;
  const std::size_t close = findOnLine(s, "](", i + 2, 0);
  if (close == npos) return npos;
  const std::size_t end = findOnLine(s, ")", close + 2, 0);
  return end == npos ? npos : end + 1;
}

// [label](address), both at least one character: the label stays.
std::size_t link(std::string_view s, std::size_t i, std::string& out) {
  if (s[i] != '[') return npos;
  const std::size_t close = findOnLine(s, "](", i + 1, 1);
  if (close == npos) return npos;
  const std::size_t end = findOnLine(s, ")", close + 2, 1);
  if (end == npos) return npos;
  out.append(s.substr(i + 1, close - i - 1));
  return end + 1;
}

// A mark character followed by white space: both removed.
std::size_t markThenSpace(std::string_view s, std::size_t i, std::string_view marks) {
  if (marks.find(s[i]) == npos || !whitespaceAt(s, i + 1)) return npos;
  return skipWhitespace(s, i + 1);
}

// Three or more line feeds become two.
std::size_t blankLines(std::string_view s, std::size_t i, std::string& out) {
  std::size_t end = i;
  while (end < s.size() && s[end] == '\n') ++end;
  if (end - i < 3) return npos;
  out.append("\n\n");
  return end;
}

}  // namespace

std::string plainTextPreview(std::string_view description) {
  std::string text = rewrite(description, headingMark);
  text = replaceDelimited(text, "**", 1, "", "");
  text = replaceDelimited(text, "*", 1, "", "");
  text = replaceDelimited(text, "~~", 1, "", "");
  text = replaceDelimited(text, "`", 1, "", "");
  text = rewrite(text, image);
  text = rewrite(text, link);
  text = rewrite(text, [](std::string_view s, std::size_t i, std::string&) {
    return markThenSpace(s, i, ">");
  });
  text = rewrite(text, [](std::string_view s, std::size_t i, std::string&) {
    return markThenSpace(s, i, "-*+");
  });
  text = rewrite(text, blankLines);
  return std::string(trimWhitespace(text));
}

}  // namespace kestrova::format
