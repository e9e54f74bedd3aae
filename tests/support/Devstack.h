#pragma once

// What the C++ tests that talk to a running devstack share: its addresses and
// keys, and a way to drive one query to its end.

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "frontend/backend/Query.h"
#include "frontend/runtime/Task.h"

namespace kestrova::test_support {

// The shell assignments of the env file named by KESTROVA_DEVSTACK_ENV
// (SUPABASE_URL, SUPABASE_ANON_KEY, ...); empty when no stack was started.
inline std::map<std::string, std::string> readDevstackEnv() {
  std::map<std::string, std::string> env;
  const char* path = std::getenv("KESTROVA_DEVSTACK_ENV");
  if (!path) return env;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
    }
    env[line.substr(0, eq)] = value;
  }
  return env;
}

inline Task<Result<Json>> awaitQuery(Query query) {
  auto result = co_await query;
  co_return result;
}

// Runs one query on the current loop and returns its answer.
inline Result<Json> run(const Query& query) {
  return blockOn(awaitQuery(query));
}

}  // namespace kestrova::test_support
