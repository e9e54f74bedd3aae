#include "frontend/runtime/ProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrova {

namespace {

Error lockError(const std::filesystem::path& file) {
  return Error{"Could not lock " + file.filename().string() + ": " + std::strerror(errno), 0, {}};
}

// Opens the lock file and asks flock for it; -1 with errno set on failure
// (EWOULDBLOCK when `wait` is false and another holds it).
int acquire(const std::filesystem::path& file, bool wait) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  int taken;
  while ((taken = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  if (taken != 0) {
    const int why = errno;
    ::close(fd);
    errno = why;
    return -1;
  }
  return fd;
}

}  // namespace

Result<ProcessLock> ProcessLock::take(const std::filesystem::path& file) {
  int fd = acquire(file, true);
  if (fd < 0) return lockError(file);
  return ProcessLock(fd);
}

Result<std::optional<ProcessLock>> ProcessLock::tryTake(const std::filesystem::path& file) {
  int fd = acquire(file, false);
  if (fd >= 0) return std::optional<ProcessLock>(ProcessLock(fd));
  if (errno == EWOULDBLOCK) return std::optional<ProcessLock>();
  return lockError(file);
}

ProcessLock::ProcessLock(ProcessLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProcessLock& ProcessLock::operator=(ProcessLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ProcessLock::~ProcessLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace kestrova
