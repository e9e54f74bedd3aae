/*
 * Draws a labelled button and, while open_ is true, a layer and a panel of options after it. The
 * selection belongs to the owner: choose closes the panel and reports the option through onSelect,
 * and the field shows the new value once update delivers props that carry it. open_ is the
 * component's own state, so new props do not close the panel.
 */
#include "frontend/widgets/OptionPicker.h"

#include "frontend/widgets/Icon.h"

namespace kestrova {

OptionPicker::OptionPicker(OptionPickerProps props) : props_(std::move(props)) {}

void OptionPicker::update(OptionPickerProps props) {
  props_ = std::move(props);
}

void OptionPicker::choose(const std::string& option) {
  open_.set(false);
  if (props_.onSelect) props_.onSelect(option);
}

Element OptionPicker::render() {
  const bool open = open_();
  auto picker = div().cls("picker").cls("open", open).onKeyDown([this](const Event& e) {
    if (e.key == "Escape") open_.set(false);
  });
  if (!props_.width.empty()) picker.style("width", props_.width);
  picker.add(
      span().cls("picker-label").attr("aria-hidden", "true").text(props_.label),
      button()
          .cls("picker-field")
          .attr("aria-label", props_.label + ": " + props_.selected)
          .attr("aria-haspopup", "true")
          .attr("aria-expanded", open ? "true" : "false")
          .onClick([this] { open_.set(!open_.peek()); })
          .add(span().cls("picker-value").text(props_.selected), icon(Icon::ChevronDown, 18)));
  if (open) {
    // A click on the layer closes the panel without calling onSelect, so the selection stays.
    picker.add(div().cls("picker-layer").onClick([this] { open_.set(false); }), panel());
  }
  return picker;
}

Element OptionPicker::panel() {
  auto panel = div()
                   .cls("picker-panel")
                   .cls("short", !props_.heading)
                   .attr("role", "group")
                   .attr("aria-label", "Select " + props_.label);
  if (props_.heading) panel.add(div().cls("picker-heading").text("Select " + props_.label));
  for (std::size_t i = 0; i < props_.options.size(); ++i) {
    const auto& option = props_.options[i];
    const bool chosen = option == props_.selected;
    // The option's text is the row's key, so options need to differ from one another. The click
    // handler captures its own copy of the text, since a reference into props_ would dangle once
    // update replaces them.
    auto row = button()
                   .key(option)
                   .cls("picker-option")
                   .cls("chosen", chosen)
                   .attr("aria-pressed", chosen ? "true" : "false")
                   .onClick([this, option] { choose(option); })
                   .add(span().cls("picker-option-text").text(option));
    // With three options and two counts, the first two rows show numbers and the third gets a
    // check if it is selected. A row with a count has no check; its "chosen" class and pressed
    // state mark it instead.
    if (i < props_.counts.size()) {
      row.add(span().cls("picker-count").text(std::to_string(props_.counts[i])));
    } else if (chosen) {
      row.add(icon(Icon::Check, 16));
    }
    panel.add(std::move(row));
  }
  return panel;
}

}  // namespace kestrova
