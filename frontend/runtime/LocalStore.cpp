#include "frontend/runtime/LocalStore.h"

#include <fcntl.h>
#include <sys/file.h>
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
  if (auto items = readFile()) {
    items_ = std::move(*items);
    return;
  }
  items_.clear();
  setAside();
}

std::optional<LocalStore::Items> LocalStore::readFile() const {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return Items{};  // no store yet
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  Items items;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return std::nullopt;
    items[key] = value.get<std::string>();
  }
  return items;
}

void LocalStore::setAside() const {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  fs::path aside = file_;
  aside += ".corrupt-" + std::to_string(stamp);
  std::error_code ec;
  fs::rename(file_, aside, ec);
  std::fprintf(stderr, "The local store %s was unreadable; kept it as %s\n", file_.c_str(),
               aside.c_str());
}

std::optional<std::string> LocalStore::getItem(const std::string& key) const {
  auto it = items_.find(key);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

Result<void> LocalStore::setItem(const std::string& key, std::string value) {
  return update([&](Items& items) { items[key] = std::move(value); });
}

Result<void> LocalStore::removeItem(const std::string& key) {
  return update([&](Items& items) { items.erase(key); });
}

template <class Change>
Result<void> LocalStore::update(Change change) {
  // The lock lives in a file of its own: the store file is replaced by
  // rename, so a lock on it would be held on a file that is no longer there.
  fs::path lockPath = file_;
  lockPath += ".lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return systemError("Could not lock the local store");
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  auto items = readFile();
  if (!items) {
    // Somebody broke the file while we ran: keep it for a person to look at
    // and go on with the keys we still hold.
    setAside();
    items = items_;
  }
  change(*items);
  items_ = std::move(*items);
  auto saved = save();
  ::close(lock);  // releases the lock
  return saved;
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
