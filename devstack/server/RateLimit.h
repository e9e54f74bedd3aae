#pragma once

// Token buckets keyed by text (an e-mail address, a client address, a user
// id): each key may spend `burst` requests at once and earns them back at
// `perSecond`. Thread-safe; request threads share one limiter per rule.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace devstack {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimit(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}

  // Spends one request of `key`; false when its bucket is empty.
  bool take(const std::string& key, Clock::time_point now = Clock::now());
  // Whether `key` could spend one now, without spending it.
  bool allows(const std::string& key, Clock::time_point now = Clock::now());
  // Seconds until `key` may spend one again (0 when it may now).
  int secondsUntilAllowed(const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  Bucket& refreshed(const std::string& key, Clock::time_point now);
  void forgetFullBuckets(Clock::time_point now);

  const double burst_;
  const double perSecond_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point lastSweep_{};
};

}  // namespace devstack
