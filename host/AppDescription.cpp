/*
 * Builds the program's fixed description, adds the per-user data and cache folders, and checks
 * what the start depends on. The first failure is returned as an error in place of the
 * description.
 */
#include "host/AppDescription.h"

#include <glib.h>

#include <system_error>

#include "host/Assets.h"

namespace kestrova::host {

namespace {

constexpr auto ownerOnly = std::filesystem::perms::owner_all;

Result<void> makePrivateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Set separately because creation follows the process's umask and leaves the mode of an existing
  // folder unchanged.
  if (!ec) std::filesystem::permissions(folder, ownerOnly, ec);
  if (ec) return Error{"cannot create " + folder.string() + ": " + ec.message(), 0, {}};
  return Ok{};
}

}  // namespace

Result<AppDescription> buildAppDescription() {
  AppDescription app{
      .productName = "Kestrova Desktop",
      .version = "1.5.0",
      .identifier = "com.tallowfen.kestrovalms",
      .dataDir = {},
      .cacheDir = {},
      .main = {.label = "main",
               .title = "Kestrova Desktop",
               .width = 800,
               .height = 600,
               .resizable = true,
               .visible = true,
               .focused = true},
  };
  app.dataDir = std::filesystem::path(g_get_user_data_dir()) / app.identifier;
  app.cacheDir = std::filesystem::path(g_get_user_cache_dir()) / app.identifier;
  for (const auto& folder : {app.dataDir, app.cacheDir}) {
    if (auto made = makePrivateFolder(folder); !made) return made.error();
  }
  // Checked once here, since resolveAsset() falls back to this document without testing that it
  // was found.
  if (!embeddedAssets.find(entryDocumentPath)) {
    return Error{"the embedded assets have no entry document", 0, {}};
  }
  return app;
}

}  // namespace kestrova::host
