#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "frontend/runtime/ProcessLock.h"
#include "frontend/runtime/Subscription.h"

namespace kestrova {

// The three item operations the auth session is kept through, and what
// windows sharing the storage need to keep one session between them. The
// desktop program backs it with the local store file in the data folder.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> getItem(const std::string& key) = 0;
  virtual void setItem(const std::string& key, const std::string& value) = 0;
  virtual void removeItem(const std::string& key) = 0;

  // `listener(key)` runs when another window changed `key`; getItem then
  // answers the new value. Storage only this process sees never calls it.
  virtual Subscription onChangeElsewhere(std::function<void(const std::string& key)>) { return {}; }
  // Takes in what other windows wrote since the last read.
  virtual void reload() {}
  // A lock named `name` shared by every window over this storage, taken
  // without waiting: none while another window holds it. Storage only this
  // process sees has nobody to share with.
  virtual std::optional<ProcessLock> tryLock(const std::string&) { return ProcessLock(); }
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
