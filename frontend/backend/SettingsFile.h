#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The user's settings file points an installed program at a backend without
// rebuilding it: "Key = value" lines, '#' or ';' starts a comment line, and
// only the connection settings (SupabaseUrl, SupabaseKey, ApiBaseUrl,
// RazorpayCheckoutUrl) are read. A later line wins over an earlier one.
struct SettingsFileReading {
  std::map<std::string, std::string> values;
  // One text per line that was not used, naming the line and the reason: an
  // unknown key, a missing value, an address that is relative or plain http
  // to another computer, bytes that are not UTF-8. The program keeps its own
  // value for what such a line meant to set.
  std::vector<std::string> ignored;
};
SettingsFileReading parseSettingsFile(std::string_view text);

// $XDG_CONFIG_HOME/kestrova/settings.ini, or ~/.config/kestrova/settings.ini
// when that variable is unset or not an absolute path. Empty when neither
// variable gives a folder.
std::filesystem::path settingsFilePath(const char* xdgConfigHome, const char* home);

// The settings file of the current user (nothing when there is none); every
// line it ignores is written to the log once.
std::map<std::string, std::string> readUserSettingsFile();

}  // namespace kestrova
