#pragma once

#include "frontend/app/DesktopScheme.h"

namespace kestrova::host {

// Reads the desktop's colour scheme: the settings portal over the session
// bus (each call bounded by a short timeout, so a missing or stuck portal
// costs a start at most a fraction of a second), and GTK's dark preference.
DesktopLook readDesktopLook();

}  // namespace kestrova::host
