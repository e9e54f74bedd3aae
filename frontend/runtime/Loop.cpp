/*
 * Runs posted callbacks and timers on one thread. Posted work crosses threads through a queue
 * guarded by the mutex; the timer tables are used without it, so they belong to the loop's thread.
 * In each turn runDue() runs the posted work, then the due timers, and returns how long its driver
 * may sleep. Timers sit in two tables joined by id, one ordered by due time and one holding the
 * callbacks.
 */
#include "frontend/runtime/Loop.h"

#include <cassert>

namespace kestrova {

namespace {
thread_local Loop* currentLoop = nullptr;
}

Loop::Loop() : previous_(currentLoop) {
  currentLoop = this;
}

Loop::~Loop() {
  if (currentLoop == this) currentLoop = previous_;
}

Loop& Loop::current() {
  assert(currentLoop && "no Loop on this thread");
  return *currentLoop;
}

void Loop::post(std::function<void()> fn) {
  std::function<void()> wakeup;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
    // Copied under the lock but called after its release, so a hook that itself posts does not
    // deadlock.
    wakeup = wakeup_;
  }
  cv_.notify_one();
  if (wakeup) wakeup();
}

void Loop::setWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

Loop::Clock::time_point Loop::now() const {
  return Clock::now() + skew_;
}

TimerId Loop::setTimeout(Duration delay, std::function<void()> fn) {
  TimerId id = nextTimer_++;
  timers_.emplace(id, Timer{std::move(fn), Duration(0)});
  schedule_.emplace(now() + delay, id);
  return id;
}

TimerId Loop::setInterval(Duration period, std::function<void()> fn) {
  // A stored period of zero marks a one-shot timer, so shorter periods are raised to 1 ms.
  if (period < Duration(1)) period = Duration(1);
  TimerId id = nextTimer_++;
  timers_.emplace(id, Timer{std::move(fn), period});
  schedule_.emplace(now() + period, id);
  return id;
}

void Loop::cancel(TimerId id) {
  // The schedule entry stays behind; runTimers() discards it on finding no timer under its id.
  timers_.erase(id);
}

std::optional<Loop::Duration> Loop::runTimers() {
  // Only timers due at the start of this turn run now; a timer that a callback
  // schedules for "now" runs on the next turn, so a turn always ends.
  const auto turn = now();
  while (!schedule_.empty() && schedule_.begin()->first <= turn) {
    auto [when, id] = *schedule_.begin();
    schedule_.erase(schedule_.begin());
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled
    if (it->second.period.count() > 0) {
      // Counted from the due time, not from now, so a late interval catches up: with period 100
      // and due at 100, a turn at 350 runs it three times and leaves 400 scheduled.
      schedule_.emplace(when + it->second.period, id);
      auto fn = it->second.fn;  // the callback may cancel its own timer
      fn();
    } else {
      auto fn = std::move(it->second.fn);
      timers_.erase(it);
      fn();
    }
  }
  while (!schedule_.empty() && !timers_.contains(schedule_.begin()->second)) {
    schedule_.erase(schedule_.begin());
  }
  if (schedule_.empty()) return std::nullopt;
  auto wait = std::chrono::ceil<Duration>(schedule_.begin()->first - now());
  return wait < Duration(0) ? Duration(0) : wait;
}

std::optional<Loop::Duration> Loop::runDue() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(mutex_);
    // Swapping lets the callbacks run unlocked and post more, which then waits for the next turn.
    work.swap(posted_);
  }
  for (auto& fn : work) fn();
  auto next = runTimers();
  std::lock_guard lock(mutex_);
  if (!posted_.empty()) return Duration(0);
  return next;
}

void Loop::run() {
  for (;;) {
    auto next = runDue();
    std::unique_lock lock(mutex_);
    if (quit_) {
      quit_ = false;
      return;
    }
    if (!posted_.empty()) continue;
    if (next) {
      cv_.wait_for(lock, *next, [&] { return quit_ || !posted_.empty(); });
    } else {
      cv_.wait(lock, [&] { return quit_ || !posted_.empty(); });
    }
  }
}

void Loop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_one();
}

bool Loop::runUntil(const std::function<bool()>& pred, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() >= deadline) return false;
    auto next = runDue();
    if (pred()) return true;
    std::unique_lock lock(mutex_);
    if (!posted_.empty()) continue;
    auto wait = std::chrono::ceil<Duration>(deadline - Clock::now());
    if (next && *next < wait) wait = *next;
    // The wait wakes early only for posted work, so the cap has pred() tested again at least about
    // every 20 ms.
    if (wait > Duration(20)) wait = Duration(20);
    cv_.wait_for(lock, wait, [&] { return !posted_.empty(); });
  }
  return true;
}

void Loop::advance(Duration by) {
  const auto target = skew_ + by;
  // Step through every due timer so callbacks see the time they were due.
  for (;;) {
    runDue();
    if (schedule_.empty()) break;
    auto next = schedule_.begin()->first;
    if (next > Clock::now() + target) break;
    // Jumps just to the next due time: advancing by 100 with a 40 ms interval just set runs it at
    // 40 and 80 before the clock settles at 100.
    if (next > now()) skew_ += std::chrono::ceil<Duration>(next - now());
  }
  skew_ = target;
  runDue();
}

}  // namespace kestrova
