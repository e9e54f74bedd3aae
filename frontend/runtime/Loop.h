#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrova {

using TimerId = std::uint64_t;

// The UI thread's event loop. All front-end state belongs to the thread that
// runs it; other threads hand work over with post(), the only thread-safe entry.
//
// The loop can be driven two ways: run() blocks the calling thread (browser
// mode, tests), or an embedding event loop (GTK) calls runDue() whenever the
// wakeup hook fires or the returned delay has passed.
class Loop {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = std::chrono::milliseconds;

  Loop();
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // The loop that owns the calling thread. Creating a Loop makes it current
  // for the thread that created it.
  static Loop& current();

  // Any thread: queue fn to run on the loop's thread on a later turn.
  void post(std::function<void()> fn);

  // Loop thread only.
  TimerId setTimeout(Duration delay, std::function<void()> fn);
  TimerId setInterval(Duration period, std::function<void()> fn);
  void cancel(TimerId id);

  // Runs the posted work and the timers that are due; returns the delay until
  // the next timer, or nothing when no timer is pending.
  std::optional<Duration> runDue();

  // Blocks until quit() is called (from any thread).
  void run();
  void quit();

  // Runs turns until pred() holds or the timeout passes; true when pred()
  // held. For tests and benchmarks driving asynchronous work to its end.
  bool runUntil(const std::function<bool()>& pred, Duration timeout = Duration(10000));

  // Moves the loop's clock forward without waiting and runs what became due,
  // so tests of timed behaviour (toasts, refresh timers) take no real time.
  void advance(Duration by);

  Clock::time_point now() const;

  // Called from the posting thread whenever work is posted; lets an embedding
  // loop schedule a runDue() call. Set before other threads start posting.
  void setWakeup(std::function<void()> wakeup);

 private:
  struct Timer {
    std::function<void()> fn;
    Duration period{0};  // zero for one-shot timers
  };
  std::optional<Duration> runTimers();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> posted_;
  bool quit_ = false;
  std::function<void()> wakeup_;

  // Loop-thread state.
  std::multimap<Clock::time_point, TimerId> schedule_;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimer_ = 1;
  Duration skew_{0};
  Loop* previous_ = nullptr;
};

}  // namespace kestrova
