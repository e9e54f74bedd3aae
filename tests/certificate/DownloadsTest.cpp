/*
 * Runs the folder lookup and the saving of downloads on the real file system, inside a throwaway
 * home folder. The fixture points HOME there and clears XDG_CONFIG_HOME, so a settings file
 * written by userDirs() is the one the lookup finds; the tests then list and read what was saved.
 * Environment, signal handling and file size limit belong to the whole process, so these tests
 * must not run side by side in threads.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/certificate/Downloads.h"

namespace kestrova::certificate {
namespace {
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. A missing
// folder throws, which fails the test.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A home folder of its own, with the user's folder settings in it.
class DownloadsTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time apart, and leftovers under the
  // same id are cleared first.
  DownloadsTest() {
    home = fs::temp_directory_path() / ("kestrova-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    // Copied into strings before setenv changes the values that getenv points to.
    saved = {std::getenv("HOME") ? std::getenv("HOME") : "",
             std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : ""};
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~DownloadsTest() override {
    ::setenv("HOME", saved.first.c_str(), 1);
    if (!saved.second.empty()) ::setenv("XDG_CONFIG_HOME", saved.second.c_str(), 1);
    fs::remove_all(home);
  }
  // Each call replaces the whole file, and the temporary stream closes at the end of the
  // statement, so the line is on disk before the next lookup.
  void userDirs(const std::string& line) {
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                       << line << "\n";
  }

  fs::path home;
  std::pair<std::string, std::string> saved;
};

// $HOME is expanded, an absolute path is taken as it is, and leading spaces are allowed. A missing
// entry or a relative path falls back to Downloads in the home folder.
TEST_F(DownloadsTest, FindsTheFolderTheUserChose) {
  struct Case {
    const char* line;
    fs::path expected;
  } cases[] = {
      {"", "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"", "Téléchargements"},
      {"  XDG_DOWNLOAD_DIR=\"/srv/dl\"", "/srv/dl"},
      {"XDG_DOWNLOAD_DIR=relative/path", "Downloads"},
  };
  for (const auto& c : cases) {
    userDirs(c.line);
    EXPECT_EQ(downloadFolder(), c.expected.is_absolute() ? c.expected : home / c.expected)
        << c.line;
  }
}

TEST_F(DownloadsTest, NeverReplacesAFileAndNumbersTheNewOnes) {
  userDirs("XDG_DOWNLOAD_DIR=\"$HOME/Dl\"");
  for (const char* content : {"first", "second", "third"}) {
    auto saved = saveDownload("Certificate_Ana_K1.pdf", content);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_FALSE(saved->inHomeFolder);
  }
  // The first file keeps the plain name, and later ones get their number before the extension. The
  // numbered names sort first because a space comes before a dot.
  EXPECT_EQ(namesIn(home / "Dl"),
            (std::vector<std::string>{"Certificate_Ana_K1 (1).pdf", "Certificate_Ana_K1 (2).pdf",
                                      "Certificate_Ana_K1.pdf"}));
  EXPECT_EQ(read(home / "Dl" / "Certificate_Ana_K1.pdf"), "first");
  EXPECT_EQ(read(home / "Dl" / "Certificate_Ana_K1 (2).pdf"), "third");
}

TEST_F(DownloadsTest, FallsBackToTheHomeFolderWhenDownloadsCannotBeWritten) {
  // A plain file where the folder should be: nothing can be made inside it.
  std::ofstream(home / "Downloads") << "not a folder";
  auto saved = saveDownload("Certificate_Ana_K1.pdf", "pdf");
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_TRUE(saved->inHomeFolder);
  EXPECT_EQ(saved->path, home / "Certificate_Ana_K1.pdf");
  EXPECT_EQ(read(saved->path), "pdf");
}

TEST_F(DownloadsTest, AFailedWriteLeavesNoFileBehind) {
  // Files may grow to 10 bytes only, so the write fails part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // Only the soft limit is lowered, so the process can raise it again without special rights.
  small.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto saved = saveDownload("Certificate_Ana_K1.pdf", std::string(5000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(saved);
  // The folder itself was created and stays, but the partial file is gone. The next check shows
  // that none was left in the home folder either.
  EXPECT_TRUE(namesIn(home / "Downloads").empty());
  EXPECT_EQ(namesIn(home), (std::vector<std::string>{".config", "Downloads"}));
}

}  // namespace
}  // namespace kestrova::certificate
