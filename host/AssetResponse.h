#pragma once

#include <string>
#include <string_view>

namespace kestrova::host {

// How the host answers one request of the page for an embedded file.
struct AssetResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  // The entry document still needs the front end's stored theme applied
  // (Frontend::entryDocument), which only the UI thread may do.
  bool isEntryDocument = false;
};

// Answers a request target (a path, perhaps with a query or fragment) from the
// embedded assets, following the fallback rule of resolveAsset.
AssetResponse answerAssetRequest(std::string_view target);

}  // namespace kestrova::host
