/*
 * Checks that Loop runs posted work and timers in order, cancels timers, and stops on quit. Timers
 * are driven by advance rather than by waiting.
 */
#include "frontend/runtime/Loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kestrova;
using namespace std::chrono_literals;

TEST(Loop, RunsPostedWorkInOrderOnItsThread) {
  Loop loop;
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) loop.post([&seen, i] { seen.push_back(i); });
  });
  // Joined first, so the three posts are queued before the loop runs; they run on this thread, and
  // `seen` needs no lock.
  worker.join();
  ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(Loop, TimersFireInDeadlineOrderAndCancelledOnesNever) {
  Loop loop;
  std::vector<std::string> fired;
  loop.setTimeout(300ms, [&] { fired.push_back("late"); });
  loop.setTimeout(100ms, [&] { fired.push_back("early"); });
  auto cancelled = loop.setTimeout(200ms, [&] { fired.push_back("cancelled"); });
  loop.cancel(cancelled);
  // Reaches 100 and 200 but not 300; the next 100 ms bring the clock to 350.
  loop.advance(250ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"early"}));
  loop.advance(100ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
}

TEST(Loop, IntervalRepeatsUntilItCancelsItself) {
  Loop loop;
  int ticks = 0;
  // Captured by reference: the callback needs the id that setInterval returns after taking the
  // callback.
  TimerId id = 0;
  id = loop.setInterval(1000ms, [&] {
    if (++ticks == 3) loop.cancel(id);
  });
  loop.advance(10s);
  EXPECT_EQ(ticks, 3);
}

TEST(Loop, RunReturnsWhenQuitFromAnotherThread) {
  Loop loop;
  std::atomic<bool> quitting = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    quitting = true;
    loop.quit();
  });
  loop.run();
  EXPECT_TRUE(quitting);  // returned because of the quit, not before it
  stopper.join();
}
