/*
 * Links a component to its page and tree and records the timers it sets, so that dropWork can end
 * them together with its tasks. A one-shot timer leaves the list when it fires, a repeating one
 * when it is cancelled or dropped.
 */
#include "frontend/runtime/Component.h"

#include <cassert>

#include "frontend/runtime/Page.h"
#include "frontend/runtime/PureRender.h"
#include "frontend/runtime/Tree.h"

namespace kestrova {

Page& Component::page() const {
  assert(page_ && "the component is not drawn on a page yet");
  return *page_;
}

Ui& Component::ui() const {
  return page().ui();
}
Router& Component::router() const {
  return page().router();
}

TimerId Component::after(Loop::Duration delay, std::function<void()> fn) {
  reportIfRendering("a timer");
  // The callback needs an id that setTimeout has yet to return, so it shares a cell that is filled
  // in afterwards.
  auto id = std::make_shared<TimerId>(0);
  *id = Loop::current().setTimeout(delay, [this, id, fn = std::move(fn)] {
    // Erased before fn runs, so the component is not touched once fn returns.
    std::erase(timers_, *id);
    fn();
  });
  timers_.push_back(*id);
  return *id;
}

TimerId Component::every(Loop::Duration period, std::function<void()> fn) {
  reportIfRendering("a timer");
  TimerId id = Loop::current().setInterval(period, std::move(fn));
  timers_.push_back(id);
  return id;
}

void Component::cancelTimer(TimerId id) {
  Loop::current().cancel(id);
  std::erase(timers_, id);
}

void Component::invalidate() {
  reportIfRendering("a redraw request");
  if (tree_) tree_->markDirty(*this);
}

void Component::dropWork() {
  for (TimerId id : timers_) Loop::current().cancel(id);
  timers_.clear();
  scope_.cancelAll();
  reader_.reset();
  // Turns any later invalidate into a no-op.
  tree_ = nullptr;
}

}  // namespace kestrova
