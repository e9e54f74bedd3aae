/*
 * Builds an input with an icon in front and, for passwords, a button that shows or hides the text.
 * The optional `revealed` carries two facts: having a value makes this a password field, and the
 * value says whether its text shows. passwordField fills these props from a PasswordInput, which
 * holds the text and the reveal state.
 */
#include "frontend/widgets/PillField.h"

#include "frontend/widgets/Icon.h"

namespace kestrova {

Element pillField(PillFieldProps props) {
  bool password = props.revealed.has_value();
  // Unset `revealed` uses props.type, false gives "password", and true gives props.type again.
  auto field = input(password && !*props.revealed ? "password" : props.type)
                   .attr("placeholder", props.placeholder)
                   .attr("aria-label", props.placeholder)
                   .value(props.value)
                   .onInput(std::move(props.onInput));
  if (!props.autocomplete.empty()) field.attr("autocomplete", props.autocomplete);
  // A maxLength of 0 or less means no limit, so the attribute is left out.
  if (props.maxLength > 0) field.attr("maxlength", std::to_string(props.maxLength));
  auto pill = label().cls("field").add(icon(props.icon, 19), std::move(field));
  if (password) {
    pill.add(button()
                 .cls("field-eye")
                 .attr("aria-label", *props.revealed ? "Hide password" : "Show password")
                 .onClick(std::move(props.onToggleReveal))
                 .add(icon(*props.revealed ? Icon::EyeOff : Icon::Eye, 19)));
  }
  return pill;
}

// Both handlers keep a reference to `input`, so it has to outlive the element returned here.
Element passwordField(PasswordInput& input, std::string placeholder, std::string autocomplete) {
  return pillField({.icon = Icon::Lock,
                    .placeholder = std::move(placeholder),
                    .value = input.text(),
                    .onInput = [&input](const std::string& v) { input.text.set(v); },
                    .autocomplete = std::move(autocomplete),
                    .revealed = input.shown(),
                    .onToggleReveal = [&input] { input.shown.set(!input.shown.peek()); }});
}

}  // namespace kestrova
