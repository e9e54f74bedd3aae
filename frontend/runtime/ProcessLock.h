#pragma once

#include <filesystem>
#include <optional>

#include "frontend/runtime/Result.h"

namespace kestrova {

// An advisory lock (flock) on a file of its own, held for as long as the
// object lives. Every process that opens the same file competes for it, and
// so does every other opening of it in this process. The kernel lets go of
// it when its holder dies, so a crashed window never leaves it taken.
class ProcessLock {
 public:
  // Waits until the lock is free. Only for holds as short as a file write.
  static Result<ProcessLock> take(const std::filesystem::path& file);
  // Takes the lock without waiting; none while somebody else holds it.
  static Result<std::optional<ProcessLock>> tryTake(const std::filesystem::path& file);

  // A lock that holds nothing: for storage that only this process sees.
  ProcessLock() = default;
  ProcessLock(ProcessLock&& other) noexcept;
  ProcessLock& operator=(ProcessLock&& other) noexcept;
  ~ProcessLock();

 private:
  explicit ProcessLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace kestrova
