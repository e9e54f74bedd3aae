#pragma once

#include <string>
#include <string_view>

#include "frontend/runtime/Result.h"
#include "tools/embed/EmbeddedTable.h"

namespace kestrova::host {

// The files under assets/, compiled into the executable at build time.
extern const embed::EmbeddedTable embeddedAssets;

inline constexpr std::string_view entryDocumentPath = "/index.html";

// The file that answers a request for `path`. Every path the page's router
// knows (such as /dashboard) has no file of its own and is answered with the
// entry document, so an unknown path is never an error. The table must hold
// the entry document.
const embed::EmbeddedFile& resolveAsset(const embed::EmbeddedTable& table, std::string_view path);

// The file's bytes; decompressed only now, on request.
Result<std::string> decompress(const embed::EmbeddedFile& file);

// The media type a response carries, from the extension of `path`.
std::string_view contentTypeFor(std::string_view path);

}  // namespace kestrova::host
