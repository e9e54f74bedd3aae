#include "frontend/widgets/Icon.h"

#include <string>

namespace kestrova {

namespace {

std::string replaced(std::string address, std::string_view from, std::string_view to) {
  if (auto at = address.find(from); at != std::string::npos) address.replace(at, from.size(), to);
  return address;
}

Element drawn(const std::string& address, int size) {
  const auto px = std::to_string(size) + "px";
  // A mask takes the colour of the text around it, so icons follow the theme.
  return span()
      .cls("icon")
      .attr("aria-hidden", "true")
      .style("width", px)
      .style("height", px)
      .style("--icon", "url(\"" + address + "\")");
}

}  // namespace

Element icon(Icon which, int size, bool heavy) {
  std::string address(iconAddress(which));
  if (heavy) address = replaced(std::move(address), "stroke-width='2'", "stroke-width='2.5'");
  return drawn(address, size);
}

Element filledIcon(Icon which, int size) {
  // A mask uses only the picture's coverage, so any fill colour will do.
  return drawn(replaced(std::string(iconAddress(which)), "fill='none'", "fill='black'"), size);
}

}  // namespace kestrova
