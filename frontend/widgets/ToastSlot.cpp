/*
 * Holds one toast record, which raise() fills and element() hands to a Toast; the banner's onHide
 * clears visible.
 */
#include "frontend/widgets/ToastSlot.h"

#include "frontend/widgets/Toast.h"

namespace kestrova {

void ToastSlot::raise(std::string message, std::string type) {
  state_.update([&](State& s) {
    s.visible = true;
    s.message = std::move(message);
    s.type = std::move(type);
    // Makes a repeated identical message still count as new.
    ++s.raised;
  });
}

Element ToastSlot::element() {
  const auto& s = state_();
  return component<Toast>(ToastProps{
      .visible = s.visible,
      .message = s.message,
      .type = s.type,
      .raised = s.raised,
      .onHide = [this] { state_.update([](State& st) { st.visible = false; }); },
  });
}

}  // namespace kestrova
