/*
 * Matches an entry by path prefix, so "/courses/7" keeps the "/courses" entry active.
 */
#include "frontend/widgets/Navigation.h"

namespace kestrova {

bool isActiveEntry(const NavEntry& entry, std::string_view path) {
  if (path == entry.route) return true;
  return entry.name != "Dashboard" && path.starts_with(entry.route);
}

}  // namespace kestrova
