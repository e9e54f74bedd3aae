#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/runtime/ProcessLock.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Subscription.h"

namespace kestrova {

// The front end's key-value store of texts, kept in one JSON file in the
// per-user data folder. Every write replaces the file atomically (temporary
// file, fsync, rename), readable and writable by its owner only. A file that
// cannot be read as a JSON object of texts is moved aside as
// "<name>.corrupt-<unix time>" and the store starts empty; it never throws.
//
// Several windows may share the folder. A write therefore changes only its
// own key: under an advisory lock it reads the file again, applies the change
// to what is there and replaces it, so a key another process wrote since is
// never dropped. Reads answer from the copy taken at the last load, reload or
// write. Keys that another process changed are announced to the listeners
// once this copy takes them in, as a browser tells its other tabs; the
// store's own writes are never announced.
class LocalStore {
 public:
  static constexpr const char* kFileName = "local-storage.json";

  // Opens (or starts) the store in `dataDir`, creating the folder owner-only.
  explicit LocalStore(std::filesystem::path dataDir);

  std::optional<std::string> getItem(const std::string& key) const;
  Result<void> setItem(const std::string& key, std::string value);
  Result<void> removeItem(const std::string& key);

  // Takes in what other processes wrote since (called when the file changed).
  // A file broken meanwhile is set aside and written again from this copy, so
  // no key still held here is lost; a missing file is left alone (another
  // process is about to write it again).
  void reload();

  // `listener(key)` runs for every key another process changed, after the
  // copy holds the new value (read it with getItem).
  Subscription subscribe(std::function<void(const std::string& key)> listener);

  // A lock named `name` beside the store, shared by every window over this
  // folder, taken without waiting; none while another holds it.
  Result<std::optional<ProcessLock>> tryLock(const std::string& name) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  using Items = std::map<std::string, std::string>;
  // What reading the file found.
  struct FileState {
    bool exists = false;
    std::optional<Items> items;  // none when it exists but is unreadable
  };

  void load();
  FileState readFile() const;
  void setAside() const;
  // Makes `items` the store's copy and queues the keys in which they differ
  // from the copy it held, except `except` (the key being written).
  void takeIn(Items items, const std::string& except = {});
  // Sets `key` to `value` (none: removes it) in the file's current items
  // under the lock and writes the result when it differs; the store's copy
  // becomes that result.
  Result<void> write(const std::string& key, std::optional<std::string> value);
  Result<void> save() const;
  Result<void> repair();
  void announce();

  std::filesystem::path file_;
  Items items_;
  std::vector<std::string> changedKeys_;
  bool announcing_ = false;
  std::map<int, std::function<void(const std::string&)>> listeners_;
  int nextListener_ = 0;
};

}  // namespace kestrova
