#include "frontend/runtime/LocalStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

Error systemError(const std::string& what) {
  Error e;
  e.message = what + ": " + std::strerror(errno);
  return e;
}

bool writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LocalStore::LocalStore(fs::path dataDir) : file_(dataDir / kFileName) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  // The folder holds the session; nobody but its owner may look inside.
  if (::chmod(dataDir.c_str(), 0700) != 0) {
    std::fprintf(stderr, "Could not restrict the data folder %s: %s\n", dataDir.c_str(),
                 std::strerror(errno));
  }
  load();
}

void LocalStore::load() {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;  // no store yet
  std::stringstream buffer;
  buffer << in.rdbuf();
  in.close();
  auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
  bool readable = doc.is_object();
  if (readable) {
    for (const auto& [key, value] : doc.items()) {
      if (!value.is_string()) {
        readable = false;
        break;
      }
      items_[key] = value.get<std::string>();
    }
  }
  if (readable) return;
  items_.clear();
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  fs::path aside = file_;
  aside += ".corrupt-" + std::to_string(stamp);
  std::error_code ec;
  fs::rename(file_, aside, ec);
  std::fprintf(stderr, "The local store %s was unreadable; kept it as %s and started empty\n",
               file_.c_str(), aside.c_str());
}

std::optional<std::string> LocalStore::getItem(const std::string& key) const {
  auto it = items_.find(key);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

Result<void> LocalStore::setItem(const std::string& key, std::string value) {
  items_[key] = std::move(value);
  return save();
}

Result<void> LocalStore::removeItem(const std::string& key) {
  if (items_.erase(key) == 0) return Ok{};
  return save();
}

Result<void> LocalStore::save() const {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : items_) doc[key] = value;
  const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  fs::path temp = file_;
  temp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return systemError("Could not write the local store");
  const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    errno = writeErrno;
    return systemError("Could not write the local store");
  }
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    auto failure = systemError("Could not replace the local store");
    ::unlink(temp.c_str());
    return failure;
  }
  // Make the rename itself durable.
  int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Ok{};
}

}  // namespace kestrova
