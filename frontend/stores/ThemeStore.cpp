/*
 * Loads the stored theme at construction and again when the local store reports its key. A stored
 * state sets chosen_, which lets committed() write and stops followDesktop().
 */
#include "frontend/stores/ThemeStore.h"

#include "frontend/runtime/PersistedState.h"

namespace kestrova {

ThemeStore::ThemeStore(LocalStore& local) : local_(local) {
  takeStored();
  following_ = local_.subscribe([this](const std::string& key) {
    if (key == kKey) takeStored();
  });
}

void ThemeStore::takeStored() {
  auto state = readPersistedState(local_, kKey);
  if (!state) return;
  chosen_ = true;
  auto dark = state->find("isDarkMode");
  // A missing or non-boolean flag counts as light.
  isDarkMode.set(dark != state->end() && dark->is_boolean() && dark->get<bool>());
}

void ThemeStore::committed() {
  if (!chosen_) return;
  writePersistedState(local_, kKey, {{"isDarkMode", isDarkMode.peek()}});
}

}  // namespace kestrova
