#pragma once

// What the C++ front-end tests that talk to a running devstack share: its
// addresses and keys, and a way to drive one query to its end.

#include "frontend/backend/Query.h"
#include "frontend/runtime/Scope.h"
#include "tests/support/DevstackEnv.h"

namespace kestrova::test_support {

inline Task<Result<Json>> awaitQuery(Query query) {
  auto result = co_await query;
  co_return result;
}

// Runs one query on the current loop and returns its answer.
inline Result<Json> run(const Query& query) {
  return blockOn(awaitQuery(query));
}

}  // namespace kestrova::test_support
