#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kestrova {

// What a refused or failed operation reports. `message` is always readable by a
// person; `status` is the HTTP status when there was one (0 for network failures)
// and `code` the service's own error code when it sent one.
struct Error {
  std::string message;
  int status = 0;
  std::string code;
};

// The outcome of every operation that crosses an I/O boundary: a value or an
// Error. Callers test `ok()` first; nothing here throws on a refused request.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Ok {};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Ok) {}
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

namespace detail {
template <class T>
T takeValue(Result<T>&& result) {
  return std::move(result).value();
}
inline void takeValue(Result<void>&&) {}
}  // namespace detail

}  // namespace kestrova

// The value of a Result, or a return of its error from the enclosing
// function (which returns a Result of any type):
//   auto text = TRY(readText(path));
// A GCC statement expression, for plain functions only: in a coroutine, await
// into a name first and use CO_TRY.
#define TRY(expr)                                         \
  __extension__({                                         \
    auto tryResult_ = (expr);                             \
    if (!tryResult_) return tryResult_.error();           \
    ::kestrova::detail::takeValue(std::move(tryResult_)); \
  })

// In a coroutine: ends it with the error of `result` (a name) when it failed.
//   auto rows = co_await query;
//   CO_TRY(rows);
#define CO_TRY(result)                         \
  do {                                         \
    if (!(result)) co_return (result).error(); \
  } while (false)
