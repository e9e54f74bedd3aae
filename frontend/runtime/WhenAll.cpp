/*
 * Each task is wrapped in joined(), which counts down a shared Join, and the wrapper that reaches
 * zero resumes whenAll().
 */
#include "frontend/runtime/WhenAll.h"

#include <exception>
#include <memory>
#include <utility>

#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Scope.h"

namespace kestrova {

namespace {

struct Join {
  std::size_t left = 0;
  std::exception_ptr failure;
};

// One task of the join: whatever it ends with, it counts as finished.
Task<void> joined(Task<void> work, std::shared_ptr<Join> join, Completer<bool> finished) {
  try {
    co_await std::move(work);
  } catch (...) {
    if (!join->failure) join->failure = std::current_exception();
  }
  if (--join->left == 0) finished(true);
}

}  // namespace

Task<void> whenAll(std::vector<Task<void>> tasks) {
  auto running = std::make_shared<Scope>();
  auto join = std::make_shared<Join>();
  // The full count is set before any task starts; otherwise a first task that finishes at once
  // could end the join early.
  join->left = tasks.size();
  Completion<bool> allFinished([running, join, &tasks](Completer<bool> finished) {
    // With no tasks, no wrapper would ever report the end.
    if (tasks.empty()) finished(true);
    for (auto& task : tasks) running->spawn(joined(std::move(task), join, finished));
  });
  co_await allFinished;
  if (join->failure) std::rethrow_exception(join->failure);
}

}  // namespace kestrova
