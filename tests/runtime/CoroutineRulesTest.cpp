// One test per rule of frontend/runtime/COROUTINES.md: the safe form works,
// and, where this compiler's fault can be shown without harm, the unsafe one
// fails as the document says.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Task.h"

using namespace kestrova;
using namespace std::chrono_literals;

namespace {

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
constexpr bool kGcc12 = true;
#else
constexpr bool kGcc12 = false;
#endif

Task<bool> answerLater(bool answer) {
  co_await sleepFor(1ms);
  co_return answer;
}

// Counts its lives; it owns nothing, so a second destruction only shows in the counts.
struct Counted {
  static inline int made = 0;
  static inline int gone = 0;
  int value = 0;
  Counted(int v) : value(v) { ++made; }
  Counted(const Counted& other) : value(other.value) { ++made; }
  ~Counted() { ++gone; }
};

// An aggregate, as option structs and lambdas are: the kind of temporary this
// compiler mishandles inside an awaiting statement.
struct Wrapped {
  Counted counted;
};

Task<int> valueLater(const Wrapped& wrapped) {
  co_await sleepFor(1ms);
  co_return wrapped.counted.value;
}

}  // namespace

// Rule 1: await into a named local, then branch on it.

Task<void> branchOnNamedAnswer(bool answer, std::vector<std::string>& log) {
  const bool yes = co_await answerLater(answer);
  if (!yes) {
    log.push_back("no");
    co_return;
  }
  log.push_back("yes");
}

TEST(CoroutineRules, AnAnswerAwaitedIntoANameCanBeBranchedOn) {
  Loop loop;
  for (bool answer : {true, false}) {
    std::vector<std::string> log;
    blockOn(branchOnNamedAnswer(answer, log));
    EXPECT_EQ(log, std::vector<std::string>{answer ? "yes" : "no"});
  }
}

Task<void> branchOnAwaitInCondition(std::vector<std::string>& log) {
  log.push_back("started");
  if (!co_await answerLater(false)) co_return;
  log.push_back("went on");
}

TEST(CoroutineRules, Gcc12DropsABodyWithNoLocalsThatAwaitsInACondition) {
  if (!kGcc12) GTEST_SKIP() << "shows a fault of GCC 12";
  Loop loop;
  std::vector<std::string> log;
  Scope scope;
  scope.spawn(branchOnAwaitInCondition(log));
  loop.runUntil([] { return false; }, 20ms);
  EXPECT_EQ(log, std::vector<std::string>{});  // not even its first statement ran
}

// Rule 2: build the operands of an await in statements of their own.

Task<int> awaitNamedBracedValue() {
  const Wrapped wrapped{Counted{7}};
  co_return co_await valueLater(wrapped);
}

Task<int> awaitNamedCompletion(std::shared_ptr<int> owned) {
  Completion<int> read([owned](Completer<int> done) { done(*owned); });
  co_return co_await read;
}

TEST(CoroutineRules, NamedOperandsOfAnAwaitLiveAndDieOnce) {
  Loop loop;
  Counted::made = Counted::gone = 0;
  EXPECT_EQ(blockOn(awaitNamedBracedValue()), 7);
  EXPECT_EQ(Counted::gone, Counted::made);

  auto owned = std::make_shared<int>(5);
  EXPECT_EQ(blockOn(awaitNamedCompletion(owned)), 5);
  EXPECT_EQ(owned.use_count(), 1);
}

Task<int> awaitBracedTemporary() {
  co_return co_await valueLater(Wrapped{Counted{7}});  // await-statements: shows the fault
}

TEST(CoroutineRules, Gcc12DestroysABracedTemporaryOfAnAwaitTwice) {
  if (!kGcc12) GTEST_SKIP() << "shows a fault of GCC 12";
  Loop loop;
  Counted::made = Counted::gone = 0;
  EXPECT_EQ(blockOn(awaitBracedTemporary()), 7);
  EXPECT_EQ(Counted::gone, Counted::made + 1);
}

// Rule 3: what a coroutine uses after it first waits lives in its frame.

Task<std::string> echoLater(std::string text) {
  co_await sleepFor(1ms);
  co_return text;
}

TEST(CoroutineRules, ParametersByValueAndCapturelessLambdasOutliveTheirCaller) {
  Loop loop;
  Scope scope;
  std::vector<std::string> log;
  {
    // Both the argument and the lambda are gone before the task resumes.
    scope.spawn([](std::string text, std::vector<std::string>& out) -> Task<void> {
      out.push_back(co_await echoLater(text + " by value"));
    }(std::string(40, 'x'), log));
  }
  ASSERT_TRUE(loop.runUntil([&] { return !log.empty(); }));
  EXPECT_EQ(log[0], std::string(40, 'x') + " by value");
}
