#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "frontend/runtime/LocalStore.h"

namespace kestrova {

// Persisted stores keep their fields under a key as {"state": {...}, "version": 0}.
inline constexpr int kPersistedVersion = 0;

// The stored `state` object of `key`; nothing when the record is missing,
// unreadable, not an object or of another version (the store then keeps its
// start values).
std::optional<nlohmann::json> readPersistedState(const LocalStore& store, const std::string& key);

// Writes `state` under `key` in the persisted form; a failure is written to
// the console (a store's change is never refused for it).
void writePersistedState(LocalStore& store, const std::string& key, const nlohmann::json& state);

}  // namespace kestrova
