#include "frontend/runtime/JsonString.h"

namespace kestrova {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence that starts at s[i] (a byte of 0x80
// or more), or 0 with `bad` set to the length of the ill-formed part there.
// The bounds of the second byte exclude overlong forms, surrogates and code
// points above U+10FFFF.
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    if (next < low || next > high) {
      bad = k;
      return 0;
    }
    low = 0x80, high = 0xBF;
  }
  return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  // Plain bytes are copied in runs: most text needs no escape at all.
  std::size_t copied = 0, i = 0;
  auto copyRun = [&] { out.append(s, copied, i - copied); };
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t bad = 0;
      if (std::size_t length = sequenceAt(s, i, bad)) {
        i += length;
        continue;
      }
      copyRun();
      out += kReplacement;
      copied = i += bad;
      continue;
    }
    copyRun();
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      }
    }
    copied = ++i;
  }
  copyRun();
  out += '"';
}

}  // namespace kestrova
