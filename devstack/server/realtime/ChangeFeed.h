#pragma once

// The hub's one LISTEN connection. The published tables' trigger notifies
// channel devstack_realtime at commit with the change as JSON, or, for a change
// too large for a notification, with {"change_id": n} naming a row of
// realtime.changes that we read and delete. Runs its own thread and hands each
// change, in commit order, to the handler on that thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Change.h"

namespace devstack {

class ChangeFeed {
 public:
  using Handler = std::function<void(const Change&)>;

  ChangeFeed(std::string conninfo, Handler handler);
  ~ChangeFeed();
  ChangeFeed(const ChangeFeed&) = delete;
  ChangeFeed& operator=(const ChangeFeed&) = delete;

  // Waits until the first LISTEN is in place; false when it took longer.
  bool waitUntilListening(std::chrono::milliseconds timeout);

 private:
  void run();

  std::string conninfo_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable listening_;
  bool isListening_ = false;
  std::thread thread_;
};

}  // namespace devstack
