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
  void load();
  Result<void> save() const;

  std::filesystem::path file_;
  std::map<std::string, std::string> items_;
};

}  // namespace kestrova
