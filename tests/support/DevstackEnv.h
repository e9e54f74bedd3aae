#pragma once

// The started devstack's addresses and keys, for tests and benchmarks of any
// part of the tree; it needs nothing but the standard library.

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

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

}  // namespace kestrova::test_support
