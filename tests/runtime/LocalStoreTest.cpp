#include "frontend/runtime/LocalStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "frontend/runtime/FileWatch.h"
#include "frontend/runtime/Loop.h"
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

// What a store heard of other windows' changes: each key with the value the
// store held for it when told.
struct Heard {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  Subscription subscription;
  Heard(LocalStore& store) {
    subscription = store.subscribe(
        [this, &store](const std::string& key) { changes.emplace_back(key, store.getItem(key)); });
  }
};

using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

int asideFiles(const fs::path& dir) {
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("local-storage.json.corrupt-")) ++aside;
  }
  return aside;
}

// Another window's writes reach this one as changed keys, its own never do,
// and following a change without changing anything writes nothing.
TEST(LocalStore, ChangesOfAnotherInstanceAreAnnouncedButNeverItsOwn) {
  TempDir tmp;
  LocalStore a(tmp.path);
  LocalStore b(tmp.path);
  Heard heardA(a), heardB(b);

  ASSERT_TRUE(a.setItem("theme-storage", "dark").ok());
  ASSERT_TRUE(a.setItem("session", "tokens").ok());
  a.reload();  // its own writes: nothing to tell
  EXPECT_TRUE(heardA.changes.empty());

  b.reload();
  EXPECT_EQ(heardB.changes, (Changes{{"session", "tokens"}, {"theme-storage", "dark"}}));

  // B writes back what it already holds: the file is not touched again.
  const auto before = fs::last_write_time(b.file());
  const auto inode = [&] {
    struct stat st {};
    ::stat(b.file().c_str(), &st);
    return st.st_ino;
  };
  const auto inodeBefore = inode();
  ASSERT_TRUE(b.setItem("theme-storage", "dark").ok());
  EXPECT_EQ(inode(), inodeBefore);
  EXPECT_EQ(fs::last_write_time(b.file()), before);

  ASSERT_TRUE(b.removeItem("session").ok());
  a.reload();
  EXPECT_EQ(heardA.changes, (Changes{{"session", std::nullopt}}));
}

// A window that writes before it heard of another's change still learns of
// it: the write reads the file anyway.
TEST(LocalStore, AWriteTakesInAndAnnouncesWhatItFindsInTheFile) {
  TempDir tmp;
  LocalStore a(tmp.path);
  LocalStore b(tmp.path);
  Heard heardB(b);
  ASSERT_TRUE(a.setItem("session", "A's tokens").ok());
  ASSERT_TRUE(b.setItem("ui-storage", "wide").ok());
  EXPECT_EQ(heardB.changes, (Changes{{"session", "A's tokens"}}));
  EXPECT_EQ(b.getItem("session"), "A's tokens");
}

// The folder watch tells the loop, on its own thread, when another writer
// replaced the file; the store then announces the key.
TEST(LocalStore, AFileWatchBringsAnotherProcesssWriteToTheLoop) {
  TempDir tmp;
  Loop loop;
  LocalStore a(tmp.path);
  LocalStore b(tmp.path);
  Heard heardA(a), heardB(b);
  FileWatch watchA(loop, a.file(), [&] { a.reload(); });
  FileWatch watchB(loop, b.file(), [&] { b.reload(); });

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LocalStore other(tmp.path);
    ::_exit(other.setItem("theme-storage", "dark").ok() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(loop.runUntil([&] { return !heardA.changes.empty() && !heardB.changes.empty(); }));
  EXPECT_EQ(heardA.changes, (Changes{{"theme-storage", "dark"}}));
  EXPECT_EQ(heardB.changes, (Changes{{"theme-storage", "dark"}}));

  // A's own write comes back through its watch, and is not news to it.
  ASSERT_TRUE(a.setItem("ui-storage", "wide").ok());
  ASSERT_TRUE(loop.runUntil([&] { return heardB.changes.size() == 2; }));
  loop.runUntil([] { return false; }, Loop::Duration(200));
  EXPECT_EQ(heardA.changes.size(), 1u);
}

// The file broken by hand while two windows run: each keeps its keys, the
// broken file is kept aside once, the store file is whole again and neither
// window hears of a change.
TEST(LocalStore, AFileBrokenUnderTwoRunningWindowsIsMendedOnce) {
  TempDir tmp;
  Loop loop;
  LocalStore a(tmp.path);
  LocalStore b(tmp.path);
  ASSERT_TRUE(a.setItem("session", "tokens").ok());
  ASSERT_TRUE(b.setItem("theme-storage", "dark").ok());
  a.reload();
  Heard heardA(a), heardB(b);
  int reloads = 0;
  FileWatch watchA(loop, a.file(), [&] {
    a.reload();
    ++reloads;
  });
  FileWatch watchB(loop, b.file(), [&] {
    b.reload();
    ++reloads;
  });

  ::testing::internal::CaptureStderr();
  writeFile(a.file(), "{ \"session\": ");
  ASSERT_TRUE(loop.runUntil([&] { return reloads >= 2; }));
  loop.runUntil([] { return false; }, Loop::Duration(200));
  ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(asideFiles(tmp.path), 1);
  for (LocalStore* store : {&a, &b}) {
    EXPECT_EQ(store->getItem("session"), "tokens");
    EXPECT_EQ(store->getItem("theme-storage"), "dark");
  }
  EXPECT_TRUE(heardA.changes.empty());
  EXPECT_TRUE(heardB.changes.empty());
  LocalStore reopened(tmp.path);
  EXPECT_EQ(reopened.getItem("session"), "tokens");
  EXPECT_EQ(reopened.getItem("theme-storage"), "dark");
}

TEST(LocalStore, ANamedLockIsHeldByOneInstanceAtATime) {
  TempDir tmp;
  LocalStore a(tmp.path);
  LocalStore b(tmp.path);
  auto held = a.tryLock("refresh");
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(held.value().has_value());
  auto refused = b.tryLock("refresh");
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(refused.value().has_value());
  EXPECT_TRUE(b.tryLock("another").value().has_value());
  held.value().reset();
  EXPECT_TRUE(b.tryLock("refresh").value().has_value());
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
