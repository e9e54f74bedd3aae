#pragma once

#include <coroutine>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "frontend/runtime/Loop.h"

namespace kestrova {

class Scope;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr exception;
  // Set for a task started by Scope::spawn: the scope frees the frame when it ends.
  Scope* scope = nullptr;
  std::uint64_t rootId = 0;

  std::suspend_always initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }
};

void finishRoot(PromiseBase& promise, std::coroutine_handle<> frame) noexcept;

template <class Promise>
struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.scope) finishRoot(p, h);  // may destroy the frame
    return std::noop_coroutine();
  }
  void await_resume() noexcept {}
};

}  // namespace detail

// A lazily started coroutine producing a T. Awaiting a Task starts it and
// resumes the awaiter when it finishes. Destroying a Task destroys its frame
// and, through the frame's locals, every task and wait it is suspended on, so
// a screen that goes away takes its pending work with it.
template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::PromiseBase {
    std::optional<T> value;
    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    detail::FinalAwaiter<promise_type> final_suspend() noexcept { return {}; }
    template <class U>
    void return_value(U&& v) {
      value.emplace(std::forward<U>(v));
    }
  };

  Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    h_.promise().continuation = awaiting;
    return h_;
  }
  T await_resume() {
    auto& p = h_.promise();
    if (p.exception) std::rethrow_exception(p.exception);
    return std::move(*p.value);
  }

 private:
  friend class Scope;
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }
  std::coroutine_handle<promise_type> h_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  struct promise_type : detail::PromiseBase {
    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    detail::FinalAwaiter<promise_type> final_suspend() noexcept { return {}; }
    void return_void() {}
  };

  Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    h_.promise().continuation = awaiting;
    return h_;
  }
  void await_resume() {
    if (h_.promise().exception) std::rethrow_exception(h_.promise().exception);
  }

 private:
  friend class Scope;
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }
  std::coroutine_handle<promise_type> h_;
};

// Owns the tasks an object (a screen, a store) starts. Destroying the scope
// destroys every task still pending; their continuations are never resumed.
class Scope {
 public:
  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { cancelAll(); }

  // Starts the task now; it runs until its first suspension before spawn returns.
  void spawn(Task<void> task) {
    auto h = task.release();
    auto id = nextId_++;
    h.promise().scope = this;
    h.promise().rootId = id;
    running_.emplace(id, h);
    h.resume();
  }

  // Drops every pending task (for example when the signed-in student changes).
  void cancelAll() {
    auto running = std::move(running_);
    running_.clear();
    for (auto& [id, h] : running) h.destroy();
  }

  std::size_t pending() const { return running_.size(); }

 private:
  friend void detail::finishRoot(detail::PromiseBase&, std::coroutine_handle<>) noexcept;
  std::unordered_map<std::uint64_t, std::coroutine_handle<>> running_;
  std::uint64_t nextId_ = 1;
};

namespace detail {
inline void finishRoot(PromiseBase& promise, std::coroutine_handle<> frame) noexcept {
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
//   T v = co_await Completion<T>([](Completer<T> done) { startWork(..., done); });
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
  co_await Completion<bool>(
      [delay](Completer<bool> done) { Loop::current().setTimeout(delay, [done] { done(true); }); });
}

// Runs a task to its end on the current loop (tests, benchmarks, tools).
template <class T>
T blockOn(Task<T> task, Loop::Duration timeout = Loop::Duration(30000)) {
  std::optional<T> out;
  Scope scope;
  scope.spawn([](Task<T> t, std::optional<T>& o) -> Task<void> {
    o.emplace(co_await std::move(t));
  }(std::move(task), out));
  if (!Loop::current().runUntil([&] { return out.has_value(); }, timeout)) {
    throw std::runtime_error("blockOn: task did not finish in time");
  }
  return std::move(*out);
}

inline void blockOn(Task<void> task, Loop::Duration timeout = Loop::Duration(30000)) {
  bool done = false;
  Scope scope;
  scope.spawn([](Task<void> t, bool& d) -> Task<void> {
    co_await std::move(t);
    d = true;
  }(std::move(task), done));
  if (!Loop::current().runUntil([&] { return done; }, timeout)) {
    throw std::runtime_error("blockOn: task did not finish in time");
  }
}

}  // namespace kestrova
