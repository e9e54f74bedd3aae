#include "frontend/backend/SettingsFile.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrova {

namespace {

constexpr std::array<std::string_view, 3> connectionKeys{"SupabaseUrl", "SupabaseKey",
                                                         "ApiBaseUrl"};

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isConnectionKey(std::string_view key) {
  for (auto known : connectionKeys) {
    if (key == known) return true;
  }
  return false;
}

}  // namespace

std::map<std::string, std::string> parseSettingsFile(std::string_view text) {
  std::map<std::string, std::string> values;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const auto key = trimmed(line.substr(0, equals));
    if (isConnectionKey(key)) values[std::string(key)] = trimmed(line.substr(equals + 1));
  }
  return values;
}

std::filesystem::path settingsFilePath(const char* xdgConfigHome, const char* home) {
  std::filesystem::path folder;
  if (xdgConfigHome && std::filesystem::path(xdgConfigHome).is_absolute()) {
    folder = xdgConfigHome;
  } else if (home && *home) {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return folder / "kestrova" / "settings.ini";
}

std::map<std::string, std::string> readUserSettingsFile() {
  const auto path = settingsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (path.empty()) return {};
  std::ifstream file(path);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return parseSettingsFile(text.str());
}

}  // namespace kestrova
