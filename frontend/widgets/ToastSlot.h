#pragma once

#include <string>

#include "frontend/runtime/Element.h"
#include "frontend/runtime/Field.h"

namespace kestrova {

// The toast record of a screen that reports through the toast: raise a
// message, draw element() somewhere in the screen. The banner clears the
// record's visible flag itself once it has slid away.
class ToastSlot {
 public:
  void raise(std::string message, std::string type = "error");
  Element element();

  bool visible() const { return state_.peek().visible; }
  const std::string& message() const { return state_.peek().message; }

 private:
  struct State {
    bool visible = false;
    std::string message;
    std::string type;
    int raised = 0;
    bool operator==(const State&) const = default;
  };
  Field<State> state_;
};

}  // namespace kestrova
