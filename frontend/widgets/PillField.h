#pragma once

#include <functional>
#include <optional>
#include <string>

#include "frontend/runtime/Element.h"
#include "frontend/widgets/IconName.h"

namespace kestrova {

struct PillFieldProps {
  Icon icon{};
  std::string placeholder{};
  std::string value{};
  std::function<void(const std::string&)> onInput{};
  std::string type = "text";
  std::string autocomplete{};
  int maxLength = 0;  // 0: no limit
  // For password fields: whether the text is shown, and the eye button.
  std::optional<bool> revealed{};
  std::function<void()> onToggleReveal{};
};

// A pill-shaped input with an icon at the left and, for passwords, an eye
// button at the right that shows or hides the text.
Element pillField(PillFieldProps props);

}  // namespace kestrova
