#include "frontend/widgets/Icon.h"

#include <string>

namespace kestrova {

Element icon(Icon which, int size, bool heavy) {
  std::string address(iconAddress(which));
  if (heavy) {
    const std::string_view stroke = "stroke-width='2'";
    if (auto at = address.find(stroke); at != std::string::npos) {
      address.replace(at, stroke.size(), "stroke-width='2.5'");
    }
  }
  const auto px = std::to_string(size) + "px";
  // A mask takes the colour of the text around it, so icons follow the theme.
  return span()
      .cls("icon")
      .attr("aria-hidden", "true")
      .style("width", px)
      .style("height", px)
      .style("--icon", "url(\"" + address + "\")");
}

}  // namespace kestrova
