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
  if (auto dark = state->find("isDarkMode"); dark != state->end() && dark->is_boolean()) {
    isDarkMode.set(dark->get<bool>());
  }
}

void ThemeStore::committed() {
  writePersistedState(local_, kKey, {{"isDarkMode", isDarkMode.peek()}});
}

}  // namespace kestrova
