#pragma once

#include <coroutine>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Task.h"

namespace kestrova {

// Owns the tasks an object (a screen, a store) starts. Destroying the scope
// destroys every task still pending; their continuations are never resumed.
class Scope {
 public:
  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { cancelAll(); }

  // Starts the task now; it runs until its first suspension before spawn returns.
  void spawn(Task<void> task);

  // Drops every pending task (for example when the signed-in student changes).
  void cancelAll();

 private:
  friend void detail::finishRoot(detail::PromiseBase&, std::coroutine_handle<>) noexcept;
  std::unordered_map<std::uint64_t, std::coroutine_handle<>> running_;
  std::uint64_t nextId_ = 1;
};

// Runs a task to its end on the current loop (tests, benchmarks, tools).
template <class T>
T blockOn(Task<T> task, Loop::Duration timeout = Loop::Duration(30000)) {
  using Slot = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::optional<Slot> out;
  Scope scope;
  scope.spawn([](Task<T> t, std::optional<Slot>& o) -> Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(t);
      o.emplace();
    } else {
      o.emplace(co_await std::move(t));
    }
  }(std::move(task), out));
  if (!Loop::current().runUntil([&] { return out.has_value(); }, timeout)) {
    throw std::runtime_error("blockOn: task did not finish in time");
  }
  if constexpr (!std::is_void_v<T>) return std::move(*out);
}

}  // namespace kestrova
