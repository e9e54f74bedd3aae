/*
 * Turns a request target into a response by finding the embedded file and decompressing it;
 * damaged data gives status 500.
 */
#include "host/AssetResponse.h"

#include "host/Assets.h"

namespace kestrova::host {

AssetResponse answerAssetRequest(std::string_view target) {
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  const embed::EmbeddedFile& file = resolveAsset(embeddedAssets, path);
  auto bytes = decompress(file);
  if (!bytes) return {500, "text/plain; charset=utf-8", bytes.error().message, false};
  // Compares the file found, so a fallback from /dashboard counts too.
  return {200, std::string(contentTypeFor(file.path)), std::move(bytes).value(),
          file.path == entryDocumentPath};
}

}  // namespace kestrova::host
