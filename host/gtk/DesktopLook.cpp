/*
 * Finds out whether the desktop asks for a dark or light look. The settings portal is asked first
 * over the session bus, and GTK's own setting is read only when the portal names neither. Failures
 * on the way are not reported; they end as Absent or as not dark.
 */
#include "host/DesktopLook.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrova::host {
namespace {

// Limits each portal call, which blocks the caller.
constexpr int kPortalTimeoutMs = 250;

// Without a bus address GIO would try to start a bus of its own, which is
// slow and useless here.
bool sessionBusKnown() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  return runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

// The answer's value, unwrapped from the variants the two versions of the
// portal's interface put around it.
std::optional<guint32> schemeValue(GVariant* answer) {
  GVariant* value = nullptr;
  // This takes off one variant layer and returns a new reference. An answer holding a bare uint32
  // skips the loop; one wrapped once more goes round it once.
  g_variant_get(answer, "(v)", &value);
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<guint32> scheme;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    scheme = g_variant_get_uint32(value);
  }
  if (value) g_variant_unref(value);
  return scheme;
}

// Absent means no usable answer, while NoPreference means the portal answered with a value other
// than 1 or 2.
PortalScheme readPortal() {
  if (!sessionBusKnown()) return PortalScheme::Absent;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return PortalScheme::Absent;
  }
  std::optional<guint32> scheme;
  // ReadOne is the current method; older portals only have Read.
  for (const char* method : {"ReadOne", "Read"}) {
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, &error);
    if (answer) {
      scheme = schemeValue(answer);
      g_variant_unref(answer);
      break;
    }
    // Only an unknown method is worth a second try; after a timeout or a missing portal, Read
    // would just add another wait.
    const bool unknownMethod = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_clear_error(&error);
    if (!unknownMethod) break;
  }
  g_object_unref(bus);
  if (!scheme) return PortalScheme::Absent;
  switch (*scheme) {
    case 1:
      return PortalScheme::Dark;
    case 2:
      return PortalScheme::Light;
    default:
      return PortalScheme::NoPreference;
  }
}

bool gtkPrefersDark() {
  // Settings need a display; without one the answer is not dark.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

}  // namespace

DesktopLook readDesktopLook() {
  DesktopLook look{.portal = readPortal()};
  // Absent and NoPreference both fall through to GTK; a clear portal choice avoids initialising it
  // here.
  if (look.portal != PortalScheme::Dark && look.portal != PortalScheme::Light) {
    look.gtkPrefersDark = gtkPrefersDark();
  }
  return look;
}

}  // namespace kestrova::host
