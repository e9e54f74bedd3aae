/*
 * Turns the colour table into CSS text and reads the saved dark-mode flag, keeping no state
 * between calls.
 */
#include "frontend/app/Theme.h"

#include <nlohmann/json.hpp>

namespace kestrova {

std::string themeVariables() {
  std::string light = ":root{";
  std::string dark = ":root.dark{color-scheme:dark;";
  for (const auto& colour : kThemeColors) {
    // The first entry adds `--primary:#2563eb;` to the light block.
    light.append("--").append(colour.name).append(":").append(colour.light).append(";");
    dark.append("--").append(colour.name).append(":").append(colour.dark).append(";");
  }
  return light + "}" + dark + "}";
}

std::optional<bool> storedDarkMode(std::optional<std::string_view> themeRecord) {
  if (!themeRecord) return std::nullopt;
  auto record = nlohmann::json::parse(*themeRecord, nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded()) return std::nullopt;
  // Valid JSON of another shape is an answer, not a failure: `[]` gives false, while text that
  // doesn't parse gives nullopt.
  if (!record.is_object()) return false;
  auto state = record.find("state");
  if (state == record.end() || !state->is_object()) return false;
  auto dark = state->find("isDarkMode");
  return dark != state->end() && dark->is_boolean() && dark->get<bool>();
}

}  // namespace kestrova
