#include "frontend/runtime/Task.h"

#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace kestrova;
using namespace std::chrono_literals;

namespace {

// Completes on a worker thread, as network work does.
Task<int> fetchNumber(int n) {
  Completion<int> doubled(
      [n](Completer<int> done) { std::thread([done, n] { done(n * 2); }).detach(); });
  co_return co_await doubled;
}

Task<int> sumOfTwo() {
  int a = co_await fetchNumber(1);
  int b = co_await fetchNumber(10);
  co_return a + b;
}

}  // namespace

TEST(Task, AwaitsChainedWorkAndResumesOnTheLoopThread) {
  Loop loop;
  EXPECT_EQ(blockOn(sumOfTwo()), 22);
}

TEST(Task, ExceptionsPropagateToTheAwaiter) {
  Loop loop;
  auto failing = []() -> Task<int> {
    co_await sleepFor(1ms);
    throw std::runtime_error("boom");
  };
  auto outer = [&]() -> Task<std::string> {
    try {
      co_await failing();
    } catch (const std::exception& e) {
      co_return std::string(e.what());
    }
    co_return std::string("no error");
  };
  EXPECT_EQ(blockOn(outer()), "boom");
}

TEST(Task, DestroyingTheScopeDropsPendingContinuations) {
  Loop loop;
  auto resumed = std::make_shared<bool>(false);
  std::optional<Completer<int>> pending;
  {
    Scope screen;
    screen.spawn([](std::optional<Completer<int>>& slot, std::shared_ptr<bool> flag) -> Task<void> {
      co_await Completion<int>([&slot](Completer<int> done) { slot = done; });
      *flag = true;  // must never run: the screen is gone
    }(pending, resumed));
  }
  ASSERT_TRUE(pending.has_value());
  (*pending)(7);  // the answer arrives after the screen went away
  loop.runUntil([] { return false; }, 50ms);
  EXPECT_FALSE(*resumed);
}

TEST(Task, FinishedTasksFreeTheirFramesBeforeTheScopeEnds) {
  Loop loop;
  Scope scope;
  auto held = std::make_shared<int>(0);
  for (int i = 0; i < 3; ++i) {
    scope.spawn([](std::shared_ptr<int> counter) -> Task<void> {
      co_await sleepFor(1ms);
      ++*counter;
    }(held));
  }
  EXPECT_EQ(held.use_count(), 4);  // each suspended frame holds a copy
  ASSERT_TRUE(loop.runUntil([&] { return *held == 3; }));
  EXPECT_EQ(held.use_count(), 1);  // and lets it go as it finishes
}

TEST(Task, BlockOnReturnsTheValueOrWaitsForAVoidTask) {
  Loop loop;
  EXPECT_EQ(blockOn(fetchNumber(4)), 8);
  bool ran = false;
  blockOn([](bool& r) -> Task<void> {
    co_await sleepFor(1ms);
    r = true;
  }(ran));
  EXPECT_TRUE(ran);
}

TEST(Task, SleepFollowsTheLoopClock) {
  Loop loop;
  Scope scope;
  bool woke = false;
  scope.spawn([](bool& w) -> Task<void> {
    co_await sleepFor(3000ms);
    w = true;
  }(woke));
  loop.advance(2999ms);
  EXPECT_FALSE(woke);
  loop.advance(2ms);
  EXPECT_TRUE(woke);
}
