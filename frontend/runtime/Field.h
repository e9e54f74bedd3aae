#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrova {

// Something drawn from fields: a mounted component while it renders. The
// fields it reads during one render tell it when that render is out of date.
class Reader : public std::enable_shared_from_this<Reader> {
 public:
  explicit Reader(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
  void changed() const { onChange_(); }
  // True the first time `field` is seen in this render.
  bool firstRead(const void* field) { return seen_.insert(field).second; }

 private:
  std::function<void()> onChange_;
  std::unordered_set<const void*> seen_;
};

// Makes `reader` the one that field reads are recorded for, until destroyed.
class ReadingScope {
 public:
  explicit ReadingScope(Reader* reader);
  ~ReadingScope();
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;
  static Reader* current();

 private:
  Reader* previous_;
};

class Store;

namespace detail {

// The readers of one field and its owning store, without the value's type.
class FieldBase {
 public:
  explicit FieldBase(Store* owner) : owner_(owner) {}
  FieldBase(const FieldBase&) = delete;
  FieldBase& operator=(const FieldBase&) = delete;

 protected:
  void track() const;
  void notify();

 private:
  Store* owner_;
  mutable std::vector<std::weak_ptr<Reader>> readers_;
};

}  // namespace detail

// A named value of a store or a component's own state. Reading it while a
// component renders subscribes that component; setting it to a different
// value schedules exactly the renders that read it (batched by the loop), and
// a value equal to the current one changes nothing.
template <class T>
class Field : public detail::FieldBase {
 public:
  explicit Field(T initial = T()) : FieldBase(nullptr), value_(std::move(initial)) {}
  Field(Store* owner, T initial) : FieldBase(owner), value_(std::move(initial)) {}

  const T& get() const {
    track();
    return value_;
  }
  const T& operator()() const { return get(); }
  // Reads without subscribing (in actions and handlers, outside render).
  const T& peek() const { return value_; }

  void set(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value_ == value) return;
    }
    value_ = std::move(value);
    notify();
  }
  // Changes the value in place through fn(T&); notifies when it differs.
  template <class F>
  void update(F&& fn) {
    T copy = value_;
    std::forward<F>(fn)(copy);
    set(std::move(copy));
  }

 private:
  T value_;
};

}  // namespace kestrova
