/*
 * Blocks a thread in poll on two descriptors, inotify for the folder and an eventfd for stopping,
 * and filters folder events by file name. A match goes to report, which posts the callback to the
 * loop unless one is already pending. Destruction wakes the thread and joins it.
 */
#include "frontend/runtime/FileWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrova {

FileWatch::FileWatch(Loop& loop, std::filesystem::path file, std::function<void()> changed)
    : loop_(loop), changed_(std::move(changed)) {
  int inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // A store file is replaced by rename, so the folder is what stays put.
  if (inotifyFd < 0 || ::inotify_add_watch(inotifyFd, file.parent_path().c_str(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    std::fprintf(stderr, "Cannot follow changes of %s: %s\n", file.c_str(), std::strerror(errno));
    if (inotifyFd >= 0) ::close(inotifyFd);
    return;
  }
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) {
    std::fprintf(stderr, "Cannot follow changes of %s: %s\n", file.c_str(), std::strerror(errno));
    ::close(inotifyFd);
    return;
  }
  // Starts last because watch polls stopFd_; from here the thread owns inotifyFd and closes it.
  thread_ = std::thread([this, inotifyFd, name = file.filename().string()] {
    watch(inotifyFd, name);
    ::close(inotifyFd);
  });
}

FileWatch::~FileWatch() {
  // Work still queued on the loop sees this flag and skips the callback.
  alive_->store(false);
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  if (stopFd_ >= 0) ::close(stopFd_);
}

void FileWatch::watch(int inotifyFd, std::string name) {
  alignas(inotify_event) char buffer[8192];
  pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool ours = false;
    for (;;) {
      // The descriptor is non-blocking, so an empty queue gives -1 and ends the drain.
      ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len > 0 && name == event->name) ours = true;
        // len includes the padding after the name: a 16-byte header with len 16 puts the next
        // event 32 bytes on.
        p += sizeof(inotify_event) + event->len;
      }
    }
    if (ours) report();
  }
}

void FileWatch::report() {
  // One call on the loop covers every write that lands before it runs.
  if (pending_->exchange(true)) return;
  loop_.post([this, alive = alive_, pending = pending_] {
    // Cleared before the callback, so a change arriving while it runs posts another call.
    pending->store(false);
    if (alive->load()) changed_();
  });
}

}  // namespace kestrova
