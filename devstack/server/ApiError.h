#pragma once

// The error every REST and Auth answer can end in. REST writes it as
// PostgREST's {code, details, hint, message}; Auth turns it into GoTrue's
// shape. Parsing, SQL building and the database all report through it, so
// one place decides what goes on the wire.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

namespace devstack {

struct ApiError {
  int status = 500;
  std::string code;
  std::string message;
  nlohmann::json details = nullptr;
  nlohmann::json hint = nullptr;

  nlohmann::json body() const {
    return {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}};
  }
};

// A value or the ApiError that prevented it.
template <class T>
class [[nodiscard]] ApiResult {
 public:
  ApiResult(T value) : v_(std::move(value)) {}
  ApiResult(ApiError error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const ApiError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ApiError> v_;
};

}  // namespace devstack
