/*
 * Checks that a window's stored size, position and maximized flag survive a trip through a key
 * file, that a damaged file yields only its readable part, and that stored geometry is adapted to
 * the current screens. The file tests each work in a fresh TempFile directory, so they share no
 * state; the fitting test touches no file.
 */
#include "host/gtk/WindowGeometry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace kestrova::host::gtk {
namespace {

namespace fs = std::filesystem;

// Creates only the directory: `path` names a file that does not exist yet, which the first read of
// the round-trip test relies on.
struct TempFile {
  fs::path dir;
  fs::path path;
  TempFile() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a mutable string.
    std::string pattern = (fs::temp_directory_path() / "kestrova-geometry-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    path = dir / "window-state.ini";
  }
  ~TempFile() { fs::remove_all(dir); }
};

TEST(WindowGeometry, WhatIsWrittenIsReadBack) {
  TempFile file;
  EXPECT_FALSE(readWindowGeometry(file.path, "main"));  // first start: nothing kept
  const WindowGeometry kept{1000, 700, 120, 80, true};
  writeWindowGeometry(file.path, "main", kept);
  EXPECT_EQ(readWindowGeometry(file.path, "main"), kept);
  EXPECT_FALSE(readWindowGeometry(file.path, "other"));

  // The second geometry has no position and is not maximized, so this fails if x, y or the flag of
  // the first write linger in the file.
  writeWindowGeometry(file.path, "main", WindowGeometry{900, 650});
  EXPECT_EQ(readWindowGeometry(file.path, "main"), (WindowGeometry{900, 650}));
}

// A file edited by hand never stops a start: what cannot be read is left out.
TEST(WindowGeometry, AHandEditedFileGivesWhatCanBeRead) {
  struct Case {
    const char* text;
    std::optional<WindowGeometry> read;
  };
  // Width and height are needed together, or nothing is returned. A lone x is dropped but the size
  // stays, and an unreadable flag counts as false.
  const Case cases[] = {
      {"not a key file at all {", std::nullopt},
      {"[main]\nwidth=wide\nheight=700\n", std::nullopt},
      {"[main]\nwidth=1000\n", std::nullopt},
      {"[main]\nwidth=1000\nheight=700\nx=12\n", WindowGeometry{1000, 700}},
      {"[main]\nwidth=1000\nheight=700\nx=1\ny=2\nmaximized=perhaps\n",
       WindowGeometry{1000, 700, 1, 2, false}},
  };
  for (const auto& c : cases) {
    TempFile file;
    std::ofstream(file.path) << c.text;
    EXPECT_EQ(readWindowGeometry(file.path, "main"), c.read) << c.text;
  }
}

TEST(WindowGeometry, IsFittedToTheScreensThereAreNow) {
  const std::vector<ScreenRect> twoScreens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    WindowGeometry stored;
    WindowGeometry fitted;
  };
  // The screens span x from 0 up to 3200. At x = -900 a 1000 wide window still shows 100 pixels
  // and stays put, while x = 3500 is past the right edge, so the position is dropped and the size
  // kept.
  const Case cases[] = {
      {"on the first screen", {1000, 700, 120, 80}, {1000, 700, 120, 80}},
      {"on the second screen", {1000, 700, 2000, 100}, {1000, 700, 2000, 100}},
      {"mostly off the left edge, top still grippable",
       {1000, 700, -900, 10},
       {1000, 700, -900, 10}},
      {"on a screen unplugged since", {1000, 700, 3500, 100}, {1000, 700}},
      {"above every screen", {1000, 700, 100, -500}, {1000, 700}},
      {"too small", {10, 5, 100, 100}, {320, 320, 100, 100}},
      {"larger than any screen", {5000, 4000}, {1920, 1080}},
      {"maximized keeps its own size", {1000, 700, 0, 0, true}, {1000, 700, 0, 0, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitToScreens(c.stored, twoScreens), c.fitted) << c.name;
  }
}

}  // namespace
}  // namespace kestrova::host::gtk
