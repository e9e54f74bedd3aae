#include "frontend/screens/support/Composer.h"

#include "frontend/screens/support/TypedText.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

Composer::Composer(Field<std::string>* draft, std::function<void()> send)
    : draft_(draft), send_(std::move(send)) {}

void Composer::update(Field<std::string>* draft, std::function<void()> send) {
  draft_ = draft;
  send_ = std::move(send);
}

Element Composer::render() {
  const auto& draft = draft_->get();
  bool empty = trimmed(draft).empty();
  auto sendButton = el("button")
                        .attr("type", "submit")
                        .cls("composer-send")
                        .cls("faded", empty)
                        .attr("aria-label", "Send")
                        .add(icon(Icon::Send, 18));
  // Marked, not disabled: a disabled default button stops Enter from
  // submitting the form, and Enter pressed right after typing can reach the
  // page before the redraw that would enable it. Sending skips empty text.
  if (empty) sendButton.attr("aria-disabled", "true");
  return form()
      .cls("composer")
      .onSubmit([this] { send_(); })
      .add(input()
               .cls("composer-field")
               .attr("placeholder", "Type a message...")
               .attr("aria-label", "Message")
               .value(draft)
               .onInput([this](const std::string& text) { draft_->set(text); }),
           std::move(sendButton));
}

}  // namespace kestrova
