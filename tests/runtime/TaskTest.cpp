/*
 * Runs coroutines on the loop and checks their results, errors and lifetimes. blockOn() drives a
 * task from ordinary code, a Scope owns the tasks spawned in it, and whenAll() joins several into
 * one. Each test makes its Loop before any scope or task and never passes it to them. Timed tests
 * mostly move the loop's clock with advance() instead of really waiting.
 */
#include "frontend/runtime/Task.h"

#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/WhenAll.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kestrova;
using namespace std::chrono_literals;

namespace {

// Completes on a worker thread, as network work does.
Task<int> fetchNumber(int n) {
  // The detached thread holds its own copies of `done` and `n`, so it does not rely on this frame.
  Completion<int> doubled(
      [n](Completer<int> done) { std::thread([done, n] { done(n * 2); }).detach(); });
  co_return co_await doubled;
}

// The second fetch starts only after the first has answered: 1 * 2 + 10 * 2 = 22.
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
    // Suspends first, so the exception is thrown on a later resumption and not while the task is
    // being started.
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
  // Lives outside the scope, so the completer can still be called once the scope is gone.
  std::optional<Completer<int>> pending;
  {
    Scope screen;
    // Takes parameters instead of captures: a coroutine keeps its parameters in its frame, while
    // captures stay in the lambda object, a temporary that is gone after this statement.
    screen.spawn([](std::optional<Completer<int>>& slot, std::shared_ptr<bool> flag) -> Task<void> {
      Completion<int> never([&slot](Completer<int> done) { slot = done; });
      co_await never;
      *flag = true;  // must never run: the screen is gone
    }(pending, resumed));
  }
  ASSERT_TRUE(pending.has_value());
  (*pending)(7);  // the answer arrives after the screen went away
  // The condition never holds, so the loop gets the full 50 ms in which a wrong resumption would
  // show.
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
  // The scope is still alive here, so the frames were freed by finishing.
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
  // The clock reaches 2999 ms, one short of the sleep, and then 3001 ms.
  loop.advance(2999ms);
  EXPECT_FALSE(woke);
  loop.advance(2ms);
  EXPECT_TRUE(woke);
}

namespace {

// Waits `ms` on the loop's clock, notes that it finished, then throws
// `failure` unless it is empty.
Task<void> step(int ms, std::string failure, std::vector<int>& finished) {
  co_await sleepFor(std::chrono::milliseconds(ms));
  // Noted before the throw, so a failing task counts as finished too.
  finished.push_back(ms);
  if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace

TEST(WhenAll, FinishesAfterTheLastTaskAndRethrowsTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> tasks;  // wait, failure
    std::string failure;                             // empty: none
  };
  // The waits, not the positions, set the order of failures: in the case with two, the second task
  // throws first, at 10 ms, and its message is the one reported.
  const Case cases[] = {
      {"no tasks", {}, ""},
      {"all succeed", {{30, ""}, {10, ""}, {20, ""}}, ""},
      {"one fails while the others still run", {{30, ""}, {10, "broken"}, {20, ""}}, "broken"},
      {"two fail: the first to fail is reported", {{20, "second"}, {10, "first"}}, "first"},
      {"the last to finish fails", {{10, ""}, {30, "late"}}, "late"},
  };
  for (const auto& c : cases) {
    Loop loop;
    Scope scope;
    std::vector<int> finished;
    std::vector<Task<void>> tasks;
    for (const auto& [ms, failure] : c.tasks) tasks.push_back(step(ms, failure, finished));
    bool done = false;
    std::string caught;
    scope.spawn([](std::vector<Task<void>> all, bool& d, std::string& error) -> Task<void> {
      try {
        co_await whenAll(std::move(all));
      } catch (const std::exception& e) {
        error = e.what();
      }
      d = true;
    }(std::move(tasks), done, caught));
    loop.advance(25ms);
    if (c.tasks.size() > 1) {
      EXPECT_FALSE(done) << c.name;
    }
    loop.advance(10ms);
    loop.runUntil([&] { return done; }, 1s);
    EXPECT_TRUE(done) << c.name;
    // One failure does not cut the others short: every task must have run to its end.
    EXPECT_EQ(finished.size(), c.tasks.size()) << c.name;
    EXPECT_EQ(caught, c.failure) << c.name;
  }
}

TEST(WhenAll, DestroyingTheWaitEndsTheTasksStillRunning) {
  Loop loop;
  std::vector<int> finished;
  {
    Scope scope;
    std::vector<Task<void>> tasks;
    tasks.push_back(step(10, "", finished));
    tasks.push_back(step(50, "", finished));
    scope.spawn(whenAll(std::move(tasks)));
    // At 20 ms the first task has finished and the second still waits for 50 ms. The block then
    // ends the scope, and the 100 ms that follow would expose a task left running.
    loop.advance(20ms);
  }
  loop.advance(100ms);
  EXPECT_EQ(finished, std::vector<int>{10});
}
