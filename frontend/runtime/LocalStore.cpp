#include "frontend/runtime/LocalStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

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

// The whole file; none when it cannot be opened (taken as "no store yet").
std::optional<std::string> readAll(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

fs::path besideFile(const fs::path& file, const std::string& suffix) {
  fs::path path = file;
  path += suffix;
  return path;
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
  if (auto state = readFile(); state.items) {
    items_ = std::move(*state.items);
    return;
  }
  items_.clear();
  setAside();
}

LocalStore::FileState LocalStore::readFile() const {
  auto text = readAll(file_);
  if (!text) return {false, Items{}};
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return {true, std::nullopt};
  Items items;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return {true, std::nullopt};
    items[key] = value.get<std::string>();
  }
  return {true, std::move(items)};
}

void LocalStore::setAside() const {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  const fs::path aside = besideFile(file_, ".corrupt-" + std::to_string(stamp));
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
  return write(key, std::move(value));
}

Result<void> LocalStore::removeItem(const std::string& key) {
  return write(key, std::nullopt);
}

Result<void> LocalStore::write(const std::string& key, std::optional<std::string> value) {
  Result<void> saved = Ok{};
  {
    // The lock lives in a file of its own: the store file is replaced by
    // rename, so a lock on it would be held on a file that is no longer there.
    const auto lock = TRY(ProcessLock::take(besideFile(file_, ".lock")));
    auto found = readFile();
    bool mustWrite = false;
    if (!found.items) {
      // Somebody broke the file while we ran: keep it for a person to look at
      // and go on with the keys we still hold.
      setAside();
      found.items = items_;
      mustWrite = true;
    }
    Items items = *found.items;
    if (value) {
      items[key] = std::move(*value);
    } else {
      items.erase(key);
    }
    // A write that changes nothing is left out, so a window that follows
    // another's change does not echo it back as a change of its own.
    mustWrite = mustWrite || items != *found.items;
    takeIn(std::move(items), key);
    if (mustWrite) saved = save();
  }
  announce();
  return saved;
}

void LocalStore::reload() {
  auto found = readFile();
  if (!found.exists) return;
  if (found.items) {
    takeIn(std::move(*found.items));
  } else if (auto repaired = repair(); !repaired) {
    std::fprintf(stderr, "Could not write the local store again: %s\n",
                 repaired.error().message.c_str());
  }
  announce();
}

Result<void> LocalStore::repair() {
  const auto lock = TRY(ProcessLock::take(besideFile(file_, ".lock")));
  auto found = readFile();
  if (found.items && found.exists) {
    takeIn(std::move(*found.items));  // another window mended it first
    return Ok{};
  }
  if (found.exists) setAside();
  return save();
}

void LocalStore::takeIn(Items items, const std::string& except) {
  std::set<std::string> keys;
  for (const auto& [key, value] : items_) keys.insert(key);
  for (const auto& [key, value] : items) keys.insert(key);
  for (const auto& key : keys) {
    if (key == except) continue;
    auto valueIn = [&key](const Items& in) -> const std::string* {
      auto it = in.find(key);
      return it == in.end() ? nullptr : &it->second;
    };
    const std::string* was = valueIn(items_);
    const std::string* now = valueIn(items);
    const bool same = was && now ? *was == *now : was == now;
    if (!same) changedKeys_.push_back(key);
  }
  items_ = std::move(items);
}

void LocalStore::announce() {
  // A listener that writes may find more changes: they join the queue this
  // call is working through instead of being announced inside a listener.
  if (announcing_) return;
  announcing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{announcing_};
  while (!changedKeys_.empty()) {
    const std::string key = changedKeys_.front();
    changedKeys_.erase(changedKeys_.begin());
    // Listeners may come and go while they are told.
    std::vector<int> ids;
    for (const auto& [id, listener] : listeners_) ids.push_back(id);
    for (int id : ids) {
      if (auto it = listeners_.find(id); it != listeners_.end()) {
        auto listener = it->second;
        listener(key);
      }
    }
  }
}

Subscription LocalStore::subscribe(std::function<void(const std::string& key)> listener) {
  const int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return Subscription([this, id] { listeners_.erase(id); });
}

Result<std::optional<ProcessLock>> LocalStore::tryLock(const std::string& name) const {
  return ProcessLock::tryTake(file_.parent_path() / (name + ".lock"));
}

Result<void> LocalStore::save() const {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : items_) doc[key] = value;
  const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  const fs::path temp = besideFile(file_, ".tmp-" + std::to_string(::getpid()));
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
