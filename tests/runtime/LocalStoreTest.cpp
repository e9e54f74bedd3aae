#include "frontend/runtime/LocalStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "frontend/runtime/PersistedState.h"

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  // `base` on a memory file system keeps a stress test's fsyncs cheap.
  explicit TempDir(const fs::path& base = "/tmp") {
    std::string pattern = (base / "kestrova-localstore-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

unsigned mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream(p) << text;
}

}  // namespace

TEST(LocalStore, ValuesSurviveReopeningAndStayPrivate) {
  TempDir tmp;
  const fs::path dir = tmp.path / "com.tallowfen.kestrovalms";
  {
    LocalStore store(dir);
    ASSERT_TRUE(
        store.setItem("theme-storage", R"({"state":{"isDarkMode":true},"version":0})").ok());
    ASSERT_TRUE(store.setItem("other", "x").ok());
    ASSERT_TRUE(store.removeItem("other").ok());
  }
  LocalStore reopened(dir);
  EXPECT_EQ(reopened.getItem("theme-storage"), R"({"state":{"isDarkMode":true},"version":0})");
  EXPECT_FALSE(reopened.getItem("other").has_value());
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(reopened.file()), 0600u);
  // Only the store and its lock file are left behind: no temporary files.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"local-storage.json", "local-storage.json.lock"}));
}

TEST(LocalStore, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  for (const char* content : {"{not json", "[1,2]", R"({"k":5})", ""}) {
    TempDir tmp;
    writeFile(tmp.path / LocalStore::kFileName, content);
    ::testing::internal::CaptureStderr();
    LocalStore store(tmp.path);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store.getItem("k").has_value()) << content;
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(tmp.path)) {
      if (entry.path().filename().string().starts_with("local-storage.json.corrupt-")) ++aside;
    }
    EXPECT_EQ(aside, 1) << content;
    ASSERT_TRUE(store.setItem("k", "v").ok());
    EXPECT_EQ(LocalStore(tmp.path).getItem("k"), "v");
  }
}

// Two windows over one data folder: each write changes only its own key, so
// neither drops what the other wrote, removals included.
TEST(LocalStore, WritesOfTwoInstancesOverOneFileKeepEachOthersKeys) {
  TempDir tmp;
  LocalStore a(tmp.path);
  LocalStore b(tmp.path);
  ASSERT_TRUE(a.setItem("session", "A's tokens").ok());
  ASSERT_TRUE(b.setItem("hasOnboarded", "true").ok());
  ASSERT_TRUE(a.setItem("theme-storage", "dark").ok());
  ASSERT_TRUE(b.removeItem("session").ok());  // B signs out: gone for A too
  ASSERT_TRUE(a.setItem("ui-storage", "wide").ok());

  LocalStore reopened(tmp.path);
  EXPECT_FALSE(reopened.getItem("session").has_value());
  EXPECT_EQ(reopened.getItem("hasOnboarded"), "true");
  EXPECT_EQ(reopened.getItem("theme-storage"), "dark");
  EXPECT_EQ(reopened.getItem("ui-storage"), "wide");
}

// Two processes writing as fast as they can: the file always parses and ends
// holding the last value each of them wrote for every one of its keys.
TEST(LocalStore, TwoProcessesWritingAtOnceLoseNothing) {
  TempDir tmp(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
  constexpr int kWrites = 2000;
  auto writer = [&](const std::string& who) {
    LocalStore store(tmp.path);
    for (int i = 0; i < kWrites; ++i) {
      if (!store.setItem(who + "-" + std::to_string(i % 7), std::to_string(i)).ok()) return false;
    }
    return true;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writer("child") ? 0 : 1);
  const bool parentOk = writer("parent");
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(parentOk);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ::testing::internal::CaptureStderr();
  LocalStore reopened(tmp.path);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // nothing was unreadable
  for (const std::string who : {"parent", "child"}) {
    for (int k = 0; k < 7; ++k) {
      int last = kWrites - 1 - ((kWrites - 1 - k) % 7);
      EXPECT_EQ(reopened.getItem(who + "-" + std::to_string(k)), std::to_string(last)) << who << k;
    }
  }
}

// A file broken by hand while the program runs is kept aside at the next
// write, and the keys the store still holds are written out again.
TEST(LocalStore, AFileBrokenWhileRunningKeepsTheKeysInMemory) {
  TempDir tmp;
  LocalStore store(tmp.path);
  ASSERT_TRUE(store.setItem("session", "tokens").ok());
  writeFile(store.file(), "{ this is not json");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(store.setItem("theme-storage", "dark").ok());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("unreadable"), std::string::npos);

  LocalStore reopened(tmp.path);
  EXPECT_EQ(reopened.getItem("session"), "tokens");
  EXPECT_EQ(reopened.getItem("theme-storage"), "dark");
}

TEST(LocalStore, AnUnwritableFolderIsReportedNotThrown) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempDir tmp;
  LocalStore store(tmp.path);
  ::chmod(tmp.path.c_str(), 0500);
  auto written = store.setItem("k", "v");
  ::chmod(tmp.path.c_str(), 0700);
  EXPECT_FALSE(written.ok());
  EXPECT_FALSE(written.error().message.empty());
}

TEST(PersistedState, OnlyVersionZeroRecordsWithAStateObjectAreRead) {
  TempDir tmp;
  LocalStore store(tmp.path);
  writePersistedState(store, "ui-storage", {{"sidebarWidth", 300}});
  EXPECT_EQ(store.getItem("ui-storage"), R"({"state":{"sidebarWidth":300},"version":0})");
  EXPECT_EQ(readPersistedState(store, "ui-storage"), nlohmann::json({{"sidebarWidth", 300}}));

  for (const char* stored :
       {R"({"state":{"isDarkMode":true},"version":1})", R"({"state":true,"version":0})",
        R"({"state":{"isDarkMode":true}})", "garbage", R"("text")"}) {
    ASSERT_TRUE(store.setItem("theme-storage", stored).ok());
    EXPECT_FALSE(readPersistedState(store, "theme-storage").has_value()) << stored;
  }
  EXPECT_FALSE(readPersistedState(store, "missing").has_value());
}
