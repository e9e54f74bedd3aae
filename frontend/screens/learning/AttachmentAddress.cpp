/*
 * Turns a file's address and type into the address a frame loads. The scheme is checked first,
 * then lower-case copies decide between PDF, office document and anything else. The original text,
 * not the lower-case copy, is what goes back to the caller or into the viewer's query.
 */
#include "frontend/screens/learning/AttachmentAddress.h"
#include "frontend/format/LowerCase.h"

#include <algorithm>
#include <cctype>

namespace kestrova::learning {
namespace {

bool contains(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

// Percent-encodes everything but letters, digits and - _ . ! ~ * ' ( ).
std::string encodeUriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      // Works byte by byte with the high half first: a space, 0x20, becomes "%20", and a two-byte
      // UTF-8 letter becomes two such groups.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> attachmentDisplayAddress(std::string_view url, std::string_view type) {
  const std::string lowerUrl = format::lowerCase(url);
  if (!lowerUrl.starts_with("http://") && !lowerUrl.starts_with("https://")) return std::nullopt;
  const std::string lowerType = format::lowerCase(type);
  // Tested before the office types, so a type holding both "pdf" and "doc" keeps its own address.
  const bool pdf = contains(lowerType, "pdf") || lowerUrl.ends_with(".pdf");
  const bool office = !pdf && (contains(lowerType, "doc") || contains(lowerType, "ppt") ||
                               contains(lowerType, "xls"));
  if (!office) return std::string(url);
  return std::string(kDocumentViewer) + "?embedded=true&url=" + encodeUriComponent(url);
}

}  // namespace kestrova::learning
