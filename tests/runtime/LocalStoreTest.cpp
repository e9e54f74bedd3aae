#include "frontend/runtime/LocalStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "frontend/runtime/PersistedState.h"

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/kestrova-localstore-XXXXXX";
    path = ::mkdtemp(pattern);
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
  // Only the store itself is left behind: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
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
