#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "frontend/runtime/Result.h"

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
// never dropped. Reads answer from the copy taken at the last load or write.
class LocalStore {
 public:
  static constexpr const char* kFileName = "local-storage.json";

  // Opens (or starts) the store in `dataDir`, creating the folder owner-only.
  explicit LocalStore(std::filesystem::path dataDir);

  std::optional<std::string> getItem(const std::string& key) const;
  Result<void> setItem(const std::string& key, std::string value);
  Result<void> removeItem(const std::string& key);

  const std::filesystem::path& file() const { return file_; }

 private:
  using Items = std::map<std::string, std::string>;

  void load();
  // The file's items; none when it exists but is not a JSON object of texts.
  std::optional<Items> readFile() const;
  void setAside() const;
  // Applies `change` to the file's current items under the lock and writes
  // the result; the store's copy becomes that result.
  template <class Change>
  Result<void> update(Change change);
  Result<void> save() const;

  std::filesystem::path file_;
  Items items_;
};

}  // namespace kestrova
