#pragma once

#include <memory>
#include <vector>

#include "frontend/runtime/Element.h"
#include "frontend/runtime/Field.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Scope.h"

namespace kestrova {

class Page;
class Router;
class Tree;
class Ui;

// A piece of the screen with its own state: render() draws it from its
// fields and the stores' fields, and it is drawn again when one of the
// fields it read changes. Work it starts with spawn() and timers it sets with
// after()/every() end when it is unmounted.
class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual Element render() = 0;
  // After the first render's nodes are in the tree: open channels, load data.
  virtual void mounted() {}
  // Before the component goes away; its tasks and timers are dropped after.
  virtual void unmounted() {}

 protected:
  // The page this component is drawn on; valid from the first render on.
  Page& page() const;
  Ui& ui() const;
  Router& router() const;

  void spawn(Task<void> task) { scope_.spawn(std::move(task)); }
  Scope& tasks() { return scope_; }
  TimerId after(Loop::Duration delay, std::function<void()> fn);
  TimerId every(Loop::Duration period, std::function<void()> fn);
  void cancelTimer(TimerId id);
  // Draws again on the next turn, for state that is not kept in a Field.
  void invalidate();

 private:
  friend class Tree;
  void dropWork();

  Page* page_ = nullptr;
  Tree* tree_ = nullptr;
  std::shared_ptr<Reader> reader_;
  int depth_ = 0;
  Scope scope_;
  std::vector<TimerId> timers_;
};

}  // namespace kestrova
