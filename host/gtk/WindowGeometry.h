#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::host::gtk {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// How the main window looked when it was last seen: its size while not
// maximized, where it stood, and whether it was maximized. Kept across starts
// in a small key file of the host's own in the data folder.
struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x{}, y{};  // absent: the desktop places the window
  bool maximized = false;

  bool operator==(const WindowGeometry&) const = default;
};

// The geometry stored under the window's label; none when the file or the
// group is missing or its size unreadable. A hand-edited file never fails a
// start: what cannot be read is left out.
std::optional<WindowGeometry> readWindowGeometry(const std::filesystem::path& file,
                                                 const std::string& label);
// Replaces the file atomically; a failure is written to the console.
void writeWindowGeometry(const std::filesystem::path& file, const std::string& label,
                         const WindowGeometry& geometry);

// The stored geometry made fit for the screens there are now: the size kept
// within sane limits and the screens' extent, the position kept only where
// enough of the window's top lands on one of them to grab and move it (a
// screen unplugged since must not leave the window out of reach).
WindowGeometry fitToScreens(WindowGeometry geometry, const std::vector<ScreenRect>& screens);

}  // namespace kestrova::host::gtk
