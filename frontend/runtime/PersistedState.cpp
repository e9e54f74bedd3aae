/*
 * Wraps a state object with a version number as JSON text in the LocalStore, and on reading hands
 * the state back only if the whole envelope checks out.
 */
#include "frontend/runtime/PersistedState.h"

#include <cstdio>

namespace kestrova {

std::optional<nlohmann::json> readPersistedState(const LocalStore& store, const std::string& key) {
  auto text = store.getItem(key);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which fails the object
  // test below like any other non-object.
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto version = doc.find("version");
  auto state = doc.find("state");
  if (version == doc.end() || !version->is_number_integer() ||
      version->get<long long>() != kPersistedVersion || state == doc.end() || !state->is_object()) {
    return std::nullopt;
  }
  return *state;
}

void writePersistedState(LocalStore& store, const std::string& key, const nlohmann::json& state) {
  nlohmann::json doc = {{"state", state}, {"version", kPersistedVersion}};
  auto written = store.setItem(key, doc.dump());
  if (!written)
    std::fprintf(stderr, "Failed to save %s: %s\n", key.c_str(), written.error().message.c_str());
}

}  // namespace kestrova
