#pragma once

#include <optional>

namespace kestrova {

// What the desktop's settings portal says of the colour scheme
// (`org.freedesktop.appearance color-scheme`).
enum class PortalScheme {
  Absent,        // no portal answered
  NoPreference,  // 0
  Dark,          // 1
  Light,         // 2
};

// The desktop's look as the host read it at start.
struct DesktopLook {
  PortalScheme portal = PortalScheme::Absent;
  bool gtkPrefersDark = false;  // GTK's `gtk-application-prefer-dark-theme`
};

// The theme a start opens with: the student's stored choice when there is
// one; else the portal's scheme when it states one; else GTK's preference.
bool startsDark(std::optional<bool> storedChoice, const DesktopLook& desktop);

}  // namespace kestrova
