/*
 * Finds embedded files by request path, unpacks them and names their media type. Lookup falls back
 * to the entry document, while unpacking can fail and reports that as an error.
 */
#include "host/Assets.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <utility>

namespace kestrova::host {

const embed::EmbeddedFile& resolveAsset(const embed::EmbeddedTable& table, std::string_view path) {
  if (path.empty() || path == "/") path = entryDocumentPath;
  const std::string p(path);
  // Tried in this order, so an exact name wins: /about is looked up as /about, /about.html and
  // then /about/index.html.
  for (const std::string& candidate : {p, p + ".html", p + "/index.html"}) {
    if (const auto* file = table.find(candidate)) return *file;
  }
  return *table.find(entryDocumentPath);
}

Result<std::string> decompress(const embed::EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t outSize = out.size();
  const auto status = BrotliDecoderDecompress(
      file.compressed.size(), reinterpret_cast<const std::uint8_t*>(file.compressed.data()),
      &outSize, reinterpret_cast<std::uint8_t*>(out.data()));
  // The buffer has exactly the recorded size, so longer data fails in the decoder and shorter data
  // is caught by comparing outSize.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || outSize != file.size) {
    return Error{"the embedded file " + std::string(file.path) + " is damaged", 0, {}};
  }
  return out;
}

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // The dot must come after the last slash: in /v1.2/readme it belongs to a folder, so the generic
  // type is returned. Matching is case-sensitive, so .PNG gets that type as well.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = path.substr(dot);
    for (const auto& [ext, type] : types) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace kestrova::host
