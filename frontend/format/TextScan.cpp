/*
 * Scans UTF-8 text by byte position for blanks, line ends and paired marks, without decoding it.
 * The two recognisers return a byte length, with 0 for no match, so callers can both test and step
 * by the result. Skipping and trimming build on whitespaceAt, while replaceDelimited finds its
 * closing mark through findOnLine, which gives up at a line end.
 */
#include "frontend/format/TextScan.h"

namespace kestrova::format {

namespace {

// Reading past the end gives 0, which matches none of the patterns, so callers may look two bytes
// ahead without a check and a sequence cut short at the end is simply no match.
unsigned char byteAt(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// Byte length of the line terminator at s[i] (LF, CR, U+2028, U+2029), or 0.
std::size_t lineTerminatorAt(std::string_view s, std::size_t i) {
  const unsigned char c = byteAt(s, i);
  if (c == '\n' || c == '\r') return 1;
  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
  if (c == 0xE2 && byteAt(s, i + 1) == 0x80 &&
      (byteAt(s, i + 2) == 0xA8 || byteAt(s, i + 2) == 0xA9)) {
    return 3;
  }
  return 0;
}

}  // namespace

std::size_t whitespaceAt(std::string_view s, std::size_t i) {
  const unsigned char c = byteAt(s, i);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  const unsigned char c1 = byteAt(s, i + 1);
  const unsigned char c2 = byteAt(s, i + 2);
  switch (c) {
    case 0xC2:  // U+00A0
      return c1 == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return c1 == 0x9A && c2 == 0x80 ? 3 : 0;
    case 0xE2:
      // U+2000..U+200A, U+2028, U+2029, U+202F
      if (c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
        return 3;
      // U+205F
      if (c1 == 0x81 && c2 == 0x9F) return 3;
      return 0;
    case 0xE3:  // U+3000
      return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
    case 0xEF:  // U+FEFF
      return c1 == 0xBB && c2 == 0xBF ? 3 : 0;
    default:
      return 0;
  }
}

std::size_t skipWhitespace(std::string_view s, std::size_t i) {
  while (std::size_t n = whitespaceAt(s, i)) i += n;
  return i;
}

std::string_view trimWhitespace(std::string_view s) {
  std::size_t begin = skipWhitespace(s, 0);
  // Walk forward so multi-byte blanks at the end are recognised whole.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    if (std::size_t n = whitespaceAt(s, i)) {
      i += n;
    } else {
      ++i;
      // The end moves only past a byte that is not blank, so inner blanks are kept and trailing
      // ones are left out: "a b  " ends at 3.
      end = i;
    }
  }
  return s.substr(begin, end - begin);
}

std::size_t findOnLine(std::string_view s, std::string_view needle, std::size_t from,
                       std::size_t minLength) {
  for (std::size_t k = from; k < s.size(); ++k) {
    // Testing the length first lets a needle that comes too early count as content. The needle is
    // tried before the line end, so one that itself starts with a line end can still match.
    if (k - from >= minLength && s.substr(k).starts_with(needle)) return k;
    if (lineTerminatorAt(s, k)) return std::string_view::npos;
  }
  return std::string_view::npos;
}

std::string replaceDelimited(std::string_view s, std::string_view delim, std::size_t minLength,
                             std::string_view before, std::string_view after) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.substr(i).starts_with(delim)) {
      const std::size_t start = i + delim.size();
      const std::size_t end = findOnLine(s, delim, start, minLength);
      if (end != std::string_view::npos) {
        // For "a**b**c" with the mark "**", start is 3 and end is 4, so "b" is wrapped and the
        // scan goes on at 6.
        out.append(before).append(s.substr(start, end - start)).append(after);
        i = end + delim.size();
        continue;
      }
    }
    // An opening mark without a partner is copied one byte at a time, so the next try starts
    // inside it.
    out.push_back(s[i++]);
  }
  return out;
}

}  // namespace kestrova::format
