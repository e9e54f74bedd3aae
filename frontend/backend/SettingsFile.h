#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kestrova {

// The user's settings file points an installed program at a backend without
// rebuilding it: "Key = value" lines, '#' or ';' starts a comment line, and
// only the connection settings (SupabaseUrl, SupabaseKey, ApiBaseUrl) are
// read; other lines are ignored. A later line wins over an earlier one.
std::map<std::string, std::string> parseSettingsFile(std::string_view text);

// $XDG_CONFIG_HOME/kestrova/settings.ini, or ~/.config/kestrova/settings.ini
// when that variable is unset or not an absolute path. Empty when neither
// variable gives a folder.
std::filesystem::path settingsFilePath(const char* xdgConfigHome, const char* home);

// The parsed settings file of the current user; empty when there is none.
std::map<std::string, std::string> readUserSettingsFile();

}  // namespace kestrova
