#pragma once

#include <functional>
#include <string>

#include "frontend/runtime/Element.h"
#include "frontend/widgets/Icon.h"

namespace kestrova::account {

struct ProfileRowProps {
  Icon icon;
  std::string color;  // the icon's, as #rrggbb; its tile is the same colour at about 7 %
  std::string text;
  std::string subtext{};
  std::function<void()> onClick{};
  bool hideChevron = false;
  bool isLast = false;
};

// One row of the profile screen's lists: a tinted icon tile, the label with
// the value under it, and at the right an arrow (a row with neither value
// nor hidden arrow) or the value again (a value with the arrow hidden). A
// row with an action is a button.
Element profileRow(ProfileRowProps props);

}  // namespace kestrova::account
