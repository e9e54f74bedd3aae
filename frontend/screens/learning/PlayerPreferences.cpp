/*
 * Keeps the choices of all students in one JSON object under a single key, with an entry per user
 * id. Reading falls back to the defaults field by field, so one bad value does not lose the other.
 */
#include "frontend/screens/learning/PlayerPreferences.h"

#include <nlohmann/json.hpp>

#include "frontend/runtime/PersistedState.h"
#include "frontend/screens/learning/PlayerKeys.h"

namespace kestrova::learning {

using nlohmann::json;

PlayerChoices PlayerPreferences::of(const std::string& userId) const {
  PlayerChoices choices;
  const auto state = readPersistedState(local_, kKey);
  if (!state || !state->is_object()) return choices;
  const auto user = state->find(userId);
  if (user == state->end() || !user->is_object()) return choices;
  if (const auto rate = user->find("rate"); rate != user->end() && rate->is_number()) {
    // Snapped to an offered speed: a stored 1.3 comes back as 1.25.
    choices.rate = nearestRate(rate->get<double>());
  }
  if (const auto on = user->find("captions"); on != user->end() && on->is_boolean()) {
    choices.captions = on->get<bool>();
  }
  return choices;
}

void PlayerPreferences::keep(const std::string& userId, const PlayerChoices& choices) {
  json state = readPersistedState(local_, kKey).value_or(json::object());
  // Anything but an object is discarded, since indexing an array or a number by name throws.
  if (!state.is_object()) state = json::object();
  // Replaces this student's whole entry and leaves the others as read.
  state[userId] = {{"rate", choices.rate}, {"captions", choices.captions}};
  writePersistedState(local_, kKey, state);
}

}  // namespace kestrova::learning
