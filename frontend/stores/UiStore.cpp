/*
 * Loads the layout at construction and again when the local store reports its key, and writes the
 * three fields together in committed().
 */
#include "frontend/stores/UiStore.h"

#include <cmath>

#include "frontend/runtime/PersistedState.h"

namespace kestrova {

UiStore::UiStore(LocalStore& local) : local_(local) {
  takeStored();
  following_ = local_.subscribe([this](const std::string& key) {
    if (key == kKey) takeStored();
  });
}

void UiStore::takeStored() {
  auto state = readPersistedState(local_, kKey);
  if (!state) return;
  // Each value is checked by itself, so a missing or mistyped one leaves its field as it was. A
  // fractional width is rounded: 260.6 gives 261.
  if (auto width = state->find("sidebarWidth"); width != state->end() && width->is_number()) {
    sidebarWidth.set(static_cast<int>(std::lround(width->get<double>())));
  }
  if (auto open = state->find("isRightPanelOpen"); open != state->end() && open->is_boolean()) {
    isRightPanelOpen.set(open->get<bool>());
  }
}

void UiStore::committed() {
  writePersistedState(local_, kKey,
                      {{"isSidebarCollapsed", isSidebarCollapsed.peek()},
                       {"sidebarWidth", sidebarWidth.peek()},
                       {"isRightPanelOpen", isRightPanelOpen.peek()}});
}

}  // namespace kestrova
