/*
 * Runs a function on a POSIX thread with a chosen stack size and blocks until it has finished.
 */
#include "host/LargeStackThread.h"

#include <pthread.h>

namespace kestrova::host {

namespace {

void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

bool runOnLargeStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started =
      pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
      pthread_create(&thread, &attr, runWork, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attr);
  // Joining also keeps the caller's function alive while the thread uses it by pointer.
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace kestrova::host
