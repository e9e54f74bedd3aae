#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/runtime/Component.h"

namespace kestrova {

struct OptionPickerProps {
  std::string label{};
  std::vector<std::string> options{};
  std::string selected{};
  std::function<void(const std::string&)> onSelect{};
  std::string width{};  // a CSS width; empty: the full width
  // Beside each option, a count badge (none when empty); the category
  // picker's form.
  std::vector<int> counts{};
  // The panel's heading "Select {label}" and its height limit: half the
  // window with a heading, 300 px without.
  bool heading = true;
};

// A labelled field showing the selected option; activating it opens a panel
// of the options under it, with the selected one tinted and checked. Choosing
// an option, a click beside the panel or Escape closes it.
class OptionPicker : public Component {
 public:
  explicit OptionPicker(OptionPickerProps props);
  void update(OptionPickerProps props);
  Element render() override;

 private:
  Element panel();
  void choose(const std::string& option);

  OptionPickerProps props_;
  Field<bool> open_{false};
};

}  // namespace kestrova
