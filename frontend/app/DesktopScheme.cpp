/*
 * Picks the opening theme by falling through its sources in order, so GTK's flag counts only when
 * the portal states no scheme.
 */
#include "frontend/app/DesktopScheme.h"

namespace kestrova {

bool startsDark(std::optional<bool> storedChoice, const DesktopLook& desktop) {
  if (storedChoice) return *storedChoice;
  switch (desktop.portal) {
    case PortalScheme::Dark:
      return true;
    case PortalScheme::Light:
      return false;
    case PortalScheme::NoPreference:
    case PortalScheme::Absent:
      break;
  }
  return desktop.gtkPrefersDark;
}

}  // namespace kestrova
