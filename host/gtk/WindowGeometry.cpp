/*
 * Reads and writes a window's size, position and maximized flag in a GLib key file, under a group
 * named by the label, and fits them to the screens present. Reading checks that the values can be
 * read, not that they make sense; fitToScreens then bounds the size and drops a position out of
 * reach.
 */
#include "host/gtk/WindowGeometry.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace kestrova::host::gtk {

namespace {

// Smaller than this, nothing of the page can be used; larger, it is no size
// any screen has.
constexpr int kMinSide = 320;
// The upper limit while no screen is listed; otherwise the largest screen sides take its place.
constexpr int kMaxSide = 16384;
// How much of the window's top strip must lie on a screen to keep its place.
constexpr int kGrip = 64;

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// g_key_file_get_integer returns 0 on failure, just as for a stored 0, so the error decides
// whether there is a value.
std::optional<int> readInt(GKeyFile* file, const char* group, const char* key) {
  GError* error = nullptr;
  const gint value = g_key_file_get_integer(file, group, key, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return value;
}

// Negative when the spans lie apart: a length of 800 from 1900 against 0 to 1920 gives 20, from
// 2000 it gives -80.
int overlap(int start, int length, int otherStart, int otherLength) {
  return std::min(start + length, otherStart + otherLength) - std::max(start, otherStart);
}

}  // namespace

std::optional<WindowGeometry> readWindowGeometry(const std::filesystem::path& file,
                                                 const std::string& label) {
  KeyFile keys(g_key_file_new());
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  const char* group = label.c_str();
  auto width = readInt(keys.get(), group, "width");
  auto height = readInt(keys.get(), group, "height");
  if (!width || !height) return std::nullopt;
  WindowGeometry geometry{*width, *height};
  geometry.x = readInt(keys.get(), group, "x");
  geometry.y = readInt(keys.get(), group, "y");
  // Half a position counts as none: x and y are both set or both absent.
  if (!geometry.x || !geometry.y) geometry.x = geometry.y = std::nullopt;
  geometry.maximized = g_key_file_get_boolean(keys.get(), group, "maximized", nullptr);
  return geometry;
}

void writeWindowGeometry(const std::filesystem::path& file, const std::string& label,
                         const WindowGeometry& geometry) {
  KeyFile keys(g_key_file_new());
  const char* group = label.c_str();
  g_key_file_set_integer(keys.get(), group, "width", geometry.width);
  g_key_file_set_integer(keys.get(), group, "height", geometry.height);
  if (geometry.x && geometry.y) {
    g_key_file_set_integer(keys.get(), group, "x", *geometry.x);
    g_key_file_set_integer(keys.get(), group, "y", *geometry.y);
  }
  g_key_file_set_boolean(keys.get(), group, "maximized", geometry.maximized);
  GError* error = nullptr;
  // Written to a temporary file and renamed over the old one.
  if (!g_key_file_save_to_file(keys.get(), file.c_str(), &error)) {
    std::fprintf(stderr, "kestrova: cannot keep the window's size: %s\n", error->message);
    g_error_free(error);
  }
}

WindowGeometry fitToScreens(WindowGeometry geometry, const std::vector<ScreenRect>& screens) {
  int widest = kMaxSide, tallest = kMaxSide;
  if (!screens.empty()) {
    widest = tallest = 0;
    for (const auto& screen : screens) {
      widest = std::max(widest, screen.width);
      tallest = std::max(tallest, screen.height);
    }
  }
  // std::clamp needs an upper bound no lower than the lower one. With a single screen 300 wide,
  // the inner max makes both bounds 320.
  geometry.width = std::clamp(geometry.width, kMinSide, std::max(kMinSide, widest));
  geometry.height = std::clamp(geometry.height, kMinSide, std::max(kMinSide, tallest));
  if (geometry.x && geometry.y) {
    // Uses the width clamped above, so the size must be settled first. The strip's full 64 pixels
    // of height must fit: y = -1 on a screen starting at 0 leaves 63 and loses the position. With
    // no screens, nothing is reachable.
    const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const ScreenRect& s) {
      return overlap(*geometry.x, geometry.width, s.x, s.width) >= kGrip &&
             overlap(*geometry.y, kGrip, s.y, s.height) >= kGrip;
    });
    if (!reachable) geometry.x = geometry.y = std::nullopt;
  }
  return geometry;
}

}  // namespace kestrova::host::gtk
