#pragma once

#include <map>
#include <optional>
#include <string>

namespace kestrova {

// The three item operations the auth session is kept through. The desktop
// program backs it with the local store file in the data folder.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> getItem(const std::string& key) = 0;
  virtual void setItem(const std::string& key, const std::string& value) = 0;
  virtual void removeItem(const std::string& key) = 0;
};

// A store that forgets everything at exit: tests and tools.
class MemoryKeyValueStore final : public KeyValueStore {
 public:
  std::optional<std::string> getItem(const std::string& key) override {
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  void setItem(const std::string& key, const std::string& value) override { items_[key] = value; }
  void removeItem(const std::string& key) override { items_.erase(key); }

 private:
  std::map<std::string, std::string> items_;
};

}  // namespace kestrova
