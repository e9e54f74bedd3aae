/*
 * Splits a form body into parts without copying their content. multipartBoundary takes the
 * boundary from the Content-Type header; parseMultipart then walks the body with it, keeping
 * `position` just behind the latest delimiter. One malformed part discards the whole result, so a
 * caller never sees half a form.
 */
#include "Multipart.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace devstack {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, which a plain char above 127
           // may be, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The value of `key` among the `; key=value` parameters of a header value;
// quotes around the value are removed.
std::optional<std::string_view> headerParameter(std::string_view value, std::string_view key) {
  std::size_t start = value.find(';');
  while (start != std::string_view::npos) {
    std::string_view rest = value.substr(start + 1);
    std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = trim(rest.substr(0, equals));
    rest = trim(rest.substr(equals + 1));
    std::string_view found;
    std::size_t consumed = 0;
    // A quoted value may itself contain a semicolon. For `"a;b"; filename=x` the closing quote is
    // at 4, the value is `a;b` and consumed is 5, so the search for the next parameter starts
    // behind the quotes.
    if (!rest.empty() && rest.front() == '"') {
      std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      found = rest.substr(1, close - 1);
      consumed = close + 1;
    } else {
      consumed = std::min(rest.find(';'), rest.size());
      found = trim(rest.substr(0, consumed));
    }
    if (equalsIgnoringCase(name, key)) return found;
    std::size_t next = rest.find(';', consumed);
    if (next == std::string_view::npos) return std::nullopt;
    // `next` counts from the trimmed rest, so the pointer difference turns it back into an offset
    // in the full value.
    start = static_cast<std::size_t>(rest.data() + next - value.data());
  }
  return std::nullopt;
}

// Where the part's content ends: at a delimiter line, that is the separator
// followed by CRLF or by the closing "--".
std::size_t endOfPart(std::string_view content, std::string_view separator) {
  // The separator's text can also occur inside the content: with boundary `ab`, a line starting
  // `--abc` matches but is followed by `c`, so the search moves on. The offset returned is that of
  // the CRLF before the delimiter, which therefore is not part of the content.
  for (std::size_t at = content.find(separator); at != std::string_view::npos;
       at = content.find(separator, at + 1)) {
    std::string_view after = content.substr(at + separator.size());
    if (after.starts_with("\r\n") || after.starts_with("--")) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> multipartBoundary(std::string_view contentType) {
  std::string_view type = trim(contentType.substr(0, contentType.find(';')));
  if (!equalsIgnoringCase(type, "multipart/form-data")) return std::nullopt;
  auto boundary = headerParameter(contentType, "boundary");
  // RFC 2046 limits a boundary to 70 characters.
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

std::optional<std::vector<FormPart>> parseMultipart(std::string_view body,
                                                    std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  const std::string separator = "\r\n" + delimiter;
  // A delimiter at the very start of the body has no CRLF before it; all later ones are found with
  // it.
  std::size_t position = delimiter.size();
  if (!body.starts_with(delimiter)) {
    // Whatever comes before the first delimiter is a preamble to skip.
    position = body.find(separator);
    if (position == std::string_view::npos) return std::nullopt;
    position += separator.size();
  }

  std::vector<FormPart> parts;
  while (true) {
    std::string_view rest = body.substr(position);
    // The closing mark ends the parse and whatever follows it is ignored. A body of just the
    // delimiter and this mark gives an empty list, not a failure.
    if (rest.starts_with("--")) return parts;
    if (!rest.starts_with("\r\n")) return std::nullopt;
    rest.remove_prefix(2);
    std::size_t headersEnd = rest.find("\r\n\r\n");
    if (headersEnd == std::string_view::npos) return std::nullopt;
    std::string_view headers = rest.substr(0, headersEnd);
    std::string_view content = rest.substr(headersEnd + 4);
    std::size_t contentEnd = endOfPart(content, separator);
    if (contentEnd == std::string_view::npos) return std::nullopt;

    FormPart part;
    part.data = content.substr(0, contentEnd);
    while (!headers.empty()) {
      // The last header line has no CRLF left, since the cut was made before the blank line. Both
      // uses of min keep the offsets within the text in that case.
      std::size_t lineEnd = std::min(headers.find("\r\n"), headers.size());
      std::string_view line = headers.substr(0, lineEnd);
      headers.remove_prefix(std::min(lineEnd + 2, headers.size()));
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      std::string_view name = trim(line.substr(0, colon));
      std::string_view value = trim(line.substr(colon + 1));
      if (equalsIgnoringCase(name, "Content-Disposition")) {
        part.name = headerParameter(value, "name").value_or("");
        part.filename = headerParameter(value, "filename").value_or("");
      } else if (equalsIgnoringCase(name, "Content-Type")) {
        part.contentType = value;
      }
    }
    parts.push_back(part);
    // Lands just behind the next delimiter, where endOfPart has already seen the CRLF or "--" that
    // the next round expects.
    position =
        static_cast<std::size_t>(content.data() - body.data()) + contentEnd + separator.size();
  }
}

}  // namespace devstack
