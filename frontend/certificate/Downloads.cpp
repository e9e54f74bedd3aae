/*
 * Saves a file for the student without replacing one that exists, and finds the folder it belongs
 * in. saveDownload() tries the downloads folder first and the home folder second, both through
 * saveInto(). That function writes and syncs a hidden temporary file, then moves through numbered
 * names until claimName() gets a free one.
 */
#include "frontend/certificate/Downloads.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace kestrova::certificate {
namespace fs = std::filesystem;
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fs::path homeFolder() {
  auto home = env("HOME");
  return home.empty() ? fs::path("/") : fs::path(home);
}

// The value of XDG_DOWNLOAD_DIR in a user-dirs.dirs file: a quoted path,
// absolute or starting with $HOME/.
std::optional<fs::path> userDirsDownload(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  // The first matching line decides, even when its value is unusable. A missing file yields no
  // lines and so no folder.
  while (std::getline(in, line)) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 17, "XDG_DOWNLOAD_DIR=") != 0) continue;
    std::string value = line.substr(start + 17);
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    auto close = value.find('"', 1);
    if (close == std::string::npos) return std::nullopt;
    value = value.substr(1, close - 1);
    // "$HOME/Docs" is cut at 6, giving "Docs" under the home folder; a bare "$HOME" is cut at 5,
    // leaving nothing to add. The slash must go, because joining an absolute path would replace
    // the home folder.
    if (value.rfind("$HOME", 0) == 0) return homeFolder() / value.substr(value.size() > 5 ? 6 : 5);
    if (!value.empty() && value.front() == '/') return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

std::string errnoText(int code) {
  return std::strerror(code);
}

// " (n)" before the extension: "a.pdf" -> "a (2).pdf".
std::string numbered(std::string_view fileName, int n) {
  if (n == 0) return std::string(fileName);
  auto dot = fileName.rfind('.');
  // A name without a dot, or with only a leading one, gets the number at its end: ".notes" becomes
  // ".notes (1)".
  if (dot == std::string_view::npos || dot == 0) dot = fileName.size();
  return std::string(fileName.substr(0, dot)) + " (" + std::to_string(n) + ")" +
         std::string(fileName.substr(dot));
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write() may take only part of the bytes, so the loop carries on with what is left.
    auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ::fsync(fd) == 0;
}

// Gives the finished temporary file its name unless that name is taken.
// Returns 0, or the errno of the failure (EEXIST when taken).
int claimName(const fs::path& temporary, const fs::path& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the no-replace rename: a hard link fails the same
  // way on a taken name.
  if (::link(temporary.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temporary.c_str());
  return 0;
}

// Saves the file into `folder` (created when missing) as saveDownload() does.
Result<fs::path> saveInto(const fs::path& folder, std::string_view fileName,
                          std::string_view bytes) {
  std::error_code ec;
  // The error is not checked here: if the folder is missing, mkstemp() below fails and reports
  // why.
  fs::create_directories(folder, ec);
  // The temporary file lies in the target folder because neither a rename nor a hard link can
  // cross file systems.
  std::string pattern = (folder / ("." + std::string(fileName) + ".part-XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return Error{errnoText(errno), 0, ""};
  // mkstemp() has replaced the X's in pattern with the real name. It creates the file for its
  // owner only, hence the wider mode set next.
  fs::path temporary(pattern);
  ::fchmod(fd, 0644);
  bool written = writeAll(fd, bytes);
  // Kept at once, since close() may overwrite errno.
  int writeError = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    writeError = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return Error{errnoText(writeError), 0, ""};
  }
  // n = 0 tries the plain name, then " (1)" up to " (9999)". Only EEXIST moves on to the next
  // number.
  for (int n = 0; n < 10000; ++n) {
    fs::path target = folder / numbered(fileName, n);
    int failure = claimName(temporary, target);
    if (failure == 0) return target;
    if (failure != EEXIST) {
      ::unlink(temporary.c_str());
      return Error{errnoText(failure), 0, ""};
    }
  }
  ::unlink(temporary.c_str());
  return Error{"every numbered name is taken", 0, ""};
}

}  // namespace

fs::path downloadFolder() {
  auto config = env("XDG_CONFIG_HOME");
  fs::path configDir = config.empty() ? homeFolder() / ".config" : fs::path(config);
  if (auto folder = userDirsDownload(configDir / "user-dirs.dirs")) return *folder;
  return homeFolder() / "Downloads";
}

Result<SavedFile> saveDownload(std::string_view fileName, std::string_view bytes) {
  auto saved = saveInto(downloadFolder(), fileName, bytes);
  if (saved) return SavedFile{.path = saved.value(), .inHomeFolder = false};
  auto fallback = saveInto(homeFolder(), fileName, bytes);
  if (fallback) return SavedFile{.path = fallback.value(), .inHomeFolder = true};
  // When both folders fail, the message is the one about the downloads folder.
  return Error{saved.error().message, 0, ""};
}

bool openFolder(const fs::path& folder) {
  // GLib wants an absolute path here and returns null for a relative one. The string belongs to
  // the caller, hence g_free().
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return false;
  bool opened = g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
  return opened;
}

}  // namespace kestrova::certificate
