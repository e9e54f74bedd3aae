#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Task.h"

namespace kestrova {

// The completing side of an asynchronous operation. It may be called from any
// thread, at most once; the value is handed to the loop that created the
// awaiter and the waiting coroutine resumes there, unless it was destroyed
// meanwhile, in which case the value is dropped.
template <class T>
class Completer {
 public:
  void operator()(T value) const {
    auto state = state_;
    loop_->post([state, v = std::move(value)]() mutable {
      if (state->cancelled || state->value) return;
      state->value.emplace(std::move(v));
      if (state->waiter) std::exchange(state->waiter, {}).resume();
    });
  }

 private:
  template <class U>
  friend class Completion;
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
    bool cancelled = false;
  };
  Completer(Loop* loop, std::shared_ptr<State> state) : loop_(loop), state_(std::move(state)) {}
  Loop* loop_;
  std::shared_ptr<State> state_;
};

// Awaitable bridge from callback-style work to coroutines:
//   Completion<T> work([](Completer<T> done) { startWork(..., done); });
//   T v = co_await work;
// `start` runs when the coroutine suspends; `done` may be called on any thread.
template <class T>
class [[nodiscard]] Completion {
 public:
  explicit Completion(std::function<void(Completer<T>)> start) : start_(std::move(start)) {}
  Completion(Completion&&) = default;
  ~Completion() {
    if (state_) state_->cancelled = true;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<typename Completer<T>::State>();
    state_->waiter = h;
    start_(Completer<T>(&Loop::current(), state_));
  }
  T await_resume() { return std::move(*state_->value); }

 private:
  std::function<void(Completer<T>)> start_;
  std::shared_ptr<typename Completer<T>::State> state_;
};

// Suspends the coroutine for `delay` on the current loop's clock.
inline Task<void> sleepFor(Loop::Duration delay) {
  Completion<bool> timer(
      [delay](Completer<bool> done) { Loop::current().setTimeout(delay, [done] { done(true); }); });
  co_await timer;
}

}  // namespace kestrova
