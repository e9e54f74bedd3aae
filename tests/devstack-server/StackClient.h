#pragma once

// A plain HTTP client for tests against a running devstack, configured from
// the env file the devstack fixture writes (KESTROVA_DEVSTACK_ENV).

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace devstack::testing {

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class StackClient {
 public:
  // Reads the env file; `ok()` is false when there is none.
  StackClient();
  bool ok() const { return !port_.empty(); }
  const std::string& env(const std::string& key) const { return env_.at(key); }

  Reply request(const std::string& method, const std::string& target,
                const std::vector<std::pair<std::string, std::string>>& headers = {},
                const std::string& body = "") const;

  // A request with the anon key as apikey, plus `bearer` when given.
  Reply api(const std::string& method, const std::string& target, const std::string& bearer = "",
            const std::vector<std::pair<std::string, std::string>>& headers = {},
            const std::string& body = "") const;

 private:
  std::map<std::string, std::string> env_;
  std::string port_;
};

}  // namespace devstack::testing
