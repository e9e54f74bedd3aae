#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "frontend/runtime/Loop.h"

namespace kestrova {

// Tells the loop when a file was replaced (renamed into place) or rewritten
// (closed after writing), by whichever process. The folder is watched with
// inotify on a thread of its own, so nothing waits on the UI thread; the
// callback runs on the loop's thread, once for a burst of writes that land
// before it runs. A file that merely changes mid-write is not reported until
// its writer is done with it.
class FileWatch {
 public:
  // Watching starts at once; a folder that cannot be watched is reported on
  // the console and the callback never runs.
  FileWatch(Loop& loop, std::filesystem::path file, std::function<void()> changed);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

 private:
  void watch(int inotifyFd, std::string name);
  void report();

  Loop& loop_;
  std::function<void()> changed_;
  int stopFd_ = -1;
  std::thread thread_;
  // Shared with the work posted to the loop, which may run after this is gone.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kestrova
