#pragma once

// How long the access tokens Auth issues live, and what became of the
// refresh tokens, per account. One lifetime holds for the whole stack
// (DEVSTACK_JWT_EXPIRY); a test may give the accounts it made a shorter one,
// so that sessions refresh while it watches, without changing the lifetime
// every other test of the shared stack relies on.
//
// /devstack/v1/tokens?user_id=<id> (service-role key only):
//   PUT {"access_token_seconds": N}   sets the account's lifetime (null: the stack's)
//   GET                               {"access_token_seconds", "refreshes", "reuses"}
// `reuses` counts refresh tokens presented again after they were spent, each
// of which ended its session.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "../Context.h"

namespace devstack::auth {

class TokenPolicy {
 public:
  explicit TokenPolicy(int stackSeconds) : stackSeconds_(stackSeconds) {}

  int lifetimeFor(const std::string& userId) const;
  void setLifetime(const std::string& userId, std::optional<int> seconds);
  void recordRefresh(const std::string& userId);
  void recordReuse(const std::string& userId);

  struct Account {
    int lifetime = 0;
    long refreshes = 0;
    long reuses = 0;
  };
  Account account(const std::string& userId) const;

 private:
  struct Entry {
    std::optional<int> lifetime;
    long refreshes = 0;
    long reuses = 0;
  };
  const int stackSeconds_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> accounts_;
};

RequestHandler makeTokenSettings(const ServerContext& context, std::shared_ptr<TokenPolicy> policy);

}  // namespace devstack::auth
