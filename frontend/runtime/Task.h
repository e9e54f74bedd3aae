#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrova {

template <class T>
class Task;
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

// Ends a task that nothing awaits (one started by Scope::spawn): reports an
// error that escaped it and frees its frame.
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

template <class T>
struct TaskPromise;

// What the promises of Task<T> and Task<void> share.
template <class T>
struct TaskPromiseBase : PromiseBase {
  Task<T> get_return_object() noexcept;
  FinalAwaiter<TaskPromise<T>> final_suspend() noexcept { return {}; }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
  void return_void() noexcept {}
};

}  // namespace detail

// A lazily started coroutine producing a T. Awaiting a Task starts it and
// resumes the awaiter when it finishes. Destroying a Task destroys its frame
// and, through the frame's locals, every task and wait it is suspended on, so
// a screen that goes away takes its pending work with it.
template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;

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
    if constexpr (!std::is_void_v<T>) return std::move(*p.value);
  }

 private:
  friend struct detail::TaskPromiseBase<T>;
  friend class Scope;
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }
  std::coroutine_handle<promise_type> h_;
};

template <class T>
Task<T> detail::TaskPromiseBase<T>::get_return_object() noexcept {
  auto& promise = static_cast<TaskPromise<T>&>(*this);
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(promise));
}

}  // namespace kestrova
