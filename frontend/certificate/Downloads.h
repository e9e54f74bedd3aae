#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "frontend/runtime/Result.h"

namespace kestrova::certificate {

// Where the student's downloads go: XDG_DOWNLOAD_DIR of the user's
// user-dirs.dirs (under XDG_CONFIG_HOME, else ~/.config), else ~/Downloads.
std::filesystem::path downloadFolder();

// A file the program saved for the student.
struct SavedFile {
  std::filesystem::path path;
  // The downloads folder could not be written, so it went to the home folder.
  bool inHomeFolder = false;
  bool operator==(const SavedFile&) const = default;
};

// Saves `bytes` under `fileName` in the downloads folder, or in the home
// folder when the downloads folder cannot be written. An existing file is
// never replaced: the name gets " (1)", " (2)" ... before its extension.
// The file appears whole or not at all.
Result<SavedFile> saveDownload(std::string_view fileName, std::string_view bytes);

// Shows the folder in the desktop's file manager; false when none answers.
bool openFolder(const std::filesystem::path& folder);

}  // namespace kestrova::certificate
