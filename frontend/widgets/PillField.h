#pragma once

#include <functional>
#include <optional>
#include <string>

#include "frontend/runtime/Element.h"
#include "frontend/runtime/Field.h"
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

// What a password field keeps: the text typed and whether it is shown.
struct PasswordInput {
  Field<std::string> text;
  Field<bool> shown{false};
};

// A pill field with a lock icon and the eye button for `input`.
Element passwordField(PasswordInput& input, std::string placeholder, std::string autocomplete);

}  // namespace kestrova
