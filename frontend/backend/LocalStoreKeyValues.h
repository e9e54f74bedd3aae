#pragma once

#include <iostream>

#include "frontend/backend/KeyValueStore.h"
#include "frontend/runtime/LocalStore.h"

namespace kestrova {

// The session's storage in the desktop program: the local store file in the
// data folder (owner-only, replaced atomically on every write), shared with
// every other window over the same folder.
class LocalStoreKeyValues final : public KeyValueStore {
 public:
  explicit LocalStoreKeyValues(LocalStore& store) : store_(store) {}

  std::optional<std::string> getItem(const std::string& key) override {
    return store_.getItem(key);
  }

  // A failed write leaves the session in memory for this run; the message
  // names the file's problem, never the stored value.
  void setItem(const std::string& key, const std::string& value) override {
    if (auto written = store_.setItem(key, value); !written) {
      std::cerr << "Failed to save the session: " << written.error().message << std::endl;
    }
  }
  void removeItem(const std::string& key) override {
    if (auto removed = store_.removeItem(key); !removed) {
      std::cerr << "Failed to remove the session: " << removed.error().message << std::endl;
    }
  }

  Subscription onChangeElsewhere(std::function<void(const std::string& key)> listener) override {
    return store_.subscribe(std::move(listener));
  }
  void reload() override { store_.reload(); }

  // A lock that cannot be made (an unwritable folder) does not stop the
  // caller: it goes on as if it were alone.
  std::optional<ProcessLock> tryLock(const std::string& name) override {
    auto taken = store_.tryLock(name);
    if (taken) return std::move(taken.value());
    std::cerr << "Failed to take a lock: " << taken.error().message << std::endl;
    return ProcessLock();
  }

 private:
  LocalStore& store_;
};

}  // namespace kestrova
