/*
 * Starts root coroutines and holds their handles until each one ends by itself in finishRoot or is
 * destroyed by cancelAll.
 */
#include "frontend/runtime/Scope.h"

#include <cstdio>
#include <exception>

namespace kestrova {

void Scope::spawn(Task<void> task) {
  auto h = task.release();
  auto id = nextId_++;
  h.promise().scope = this;
  h.promise().rootId = id;
  // Registered before the resume: a task that never suspends ends inside resume(), where
  // finishRoot erases this entry and frees the frame.
  running_.emplace(id, h);
  h.resume();
}

void Scope::cancelAll() {
  auto running = std::move(running_);
  running_.clear();
  for (auto& [id, h] : running) h.destroy();
}

namespace detail {

void finishRoot(PromiseBase& promise, std::coroutine_handle<> frame) noexcept {
  if (promise.exception) {
    try {
      std::rethrow_exception(promise.exception);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Unhandled error in task: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "Unhandled error in task\n");
    }
  }
  promise.scope->running_.erase(promise.rootId);
  frame.destroy();
}

}  // namespace detail

}  // namespace kestrova
