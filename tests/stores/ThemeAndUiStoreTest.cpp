/*
 * Checks that theme and layout choices survive a restart and spread between stores that share a
 * folder. Each test opens a LocalStore on a temporary folder, puts a ThemeStore or UiStore on it,
 * changes values and lets the loop run before looking at the stored record. A restart is played by
 * building new stores on the same folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "frontend/runtime/Loop.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/stores/UiStore.h"

namespace kestrova {
namespace {

class PersistedStoreTest : public testing::Test {
 protected:
  // Process id and test name keep parallel runs apart. Removing the folder first clears what an
  // aborted run with the same id may have left.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrova-frame-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Changes are saved from the loop, so a test has to let it run before it looks at the file.
  void settle() {
    loop_.runUntil([] { return false; }, Loop::Duration(5));
  }

  Loop loop_;
  std::filesystem::path dir_;
};

// The inner block destroys the first pair of stores, so the second pair can know the theme only
// from disk.
TEST_F(PersistedStoreTest, ThemeIsWrittenAfterEveryChangeAndReadAtCreation) {
  {
    LocalStore local(dir_);
    ThemeStore theme(local);
    EXPECT_FALSE(theme.isDarkMode.peek());
    theme.toggleTheme();
    settle();
    EXPECT_EQ(local.getItem("theme-storage"), R"({"state":{"isDarkMode":true},"version":0})");
  }
  LocalStore reopened(dir_);
  ThemeStore theme(reopened);
  EXPECT_TRUE(theme.isDarkMode.peek());
  theme.setTheme(false);
  settle();
  EXPECT_EQ(reopened.getItem("theme-storage"), R"({"state":{"isDarkMode":false},"version":0})");
}

TEST_F(PersistedStoreTest, TheDesktopsSchemeIsFollowedUntilTheStudentChooses) {
  {
    LocalStore local(dir_);
    ThemeStore theme(local);
    theme.followDesktop(true);
    settle();
    EXPECT_TRUE(theme.isDarkMode.peek());
    EXPECT_FALSE(local.getItem("theme-storage"));  // nothing chosen, nothing kept
    theme.followDesktop(false);
    settle();
    EXPECT_FALSE(theme.isDarkMode.peek());
    theme.setTheme(true);
    settle();
    // The same call switched the theme a moment ago; after an explicit choice it has no effect.
    theme.followDesktop(false);
    settle();
    EXPECT_TRUE(theme.isDarkMode.peek());
  }
  LocalStore reopened(dir_);
  ThemeStore theme(reopened);
  theme.followDesktop(false);
  EXPECT_TRUE(theme.isDarkMode.peek());  // the choice of the earlier run
}

// Each record breaks one condition: a version other than 0, text that isn't JSON, and a string in
// place of the boolean. The first asks for dark, so starting light shows that the version is
// really checked.
TEST_F(PersistedStoreTest, UnreadableOrForeignThemeRecordsStartLight) {
  for (const char* record : {R"({"state":{"isDarkMode":true},"version":1})", "{oops",
                             R"({"state":{"isDarkMode":"yes"},"version":0})"}) {
    LocalStore local(dir_);
    ASSERT_TRUE(local.setItem("theme-storage", record));
    ThemeStore theme(local);
    EXPECT_FALSE(theme.isDarkMode.peek()) << record;
  }
}

TEST_F(PersistedStoreTest, LayoutKeepsWidthAndPanelAcrossRestarts) {
  {
    LocalStore local(dir_);
    UiStore ui(local);
    EXPECT_EQ(ui.sidebarWidth.peek(), 260);
    EXPECT_TRUE(ui.isRightPanelOpen.peek());
    ui.setSidebarWidth(333);
    ui.setIsRightPanelOpen(false);
    // Neither of these two calls shows in the result: the record and the reopened store both have
    // isSidebarCollapsed false.
    ui.toggleSidebar();
    ui.setSidebarCollapsed(true);
    settle();
    auto stored = nlohmann::json::parse(*local.getItem("ui-storage"));
    EXPECT_EQ(
        stored,
        nlohmann::json::parse(
            R"({"state":{"isSidebarCollapsed":false,"sidebarWidth":333,"isRightPanelOpen":false},"version":0})"));
  }
  LocalStore reopened(dir_);
  UiStore ui(reopened);
  EXPECT_EQ(ui.sidebarWidth.peek(), 333);
  EXPECT_FALSE(ui.isRightPanelOpen.peek());
  EXPECT_FALSE(ui.isSidebarCollapsed.peek());
}

// Two windows over one data folder: what one switches, the other follows as
// soon as its store takes in the file, without writing it back.
TEST_F(PersistedStoreTest, AnotherWindowsThemeAndLayoutAreFollowed) {
  LocalStore localA(dir_), localB(dir_);
  ThemeStore themeA(localA), themeB(localB);
  UiStore uiA(localA), uiB(localB);
  settle();

  themeA.toggleTheme();
  uiA.setSidebarWidth(320);
  settle();
  // Taken after the first window's save. If reload led the second store to save again, the time
  // would differ, and two windows could keep waking each other.
  const auto written = std::filesystem::last_write_time(localA.file());
  localB.reload();
  EXPECT_TRUE(themeB.isDarkMode.peek());
  EXPECT_EQ(uiB.sidebarWidth.peek(), 320);
  settle();
  EXPECT_EQ(std::filesystem::last_write_time(localB.file()), written);

  // Toggling from the dark theme it took over gives light, which the first window then follows.
  // Its width stays at 320, so the second window's save kept the layout.
  themeB.toggleTheme();
  settle();
  localA.reload();
  EXPECT_FALSE(themeA.isDarkMode.peek());
  EXPECT_EQ(uiA.sidebarWidth.peek(), 320);
}

}  // namespace
}  // namespace kestrova
