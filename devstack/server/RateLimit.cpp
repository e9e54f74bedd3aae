#include "RateLimit.h"

#include <algorithm>
#include <cmath>

namespace devstack {

RateLimit::Bucket& RateLimit::refreshed(const std::string& key, Clock::time_point now) {
  forgetFullBuckets(now);
  auto [it, inserted] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& bucket = it->second;
  std::chrono::duration<double> elapsed = now - bucket.updated;
  bucket.tokens = std::min(burst_, bucket.tokens + elapsed.count() * perSecond_);
  bucket.updated = now;
  return bucket;
}

// A bucket that has filled up again is the same as no bucket; dropping those
// now and then keeps the map as small as the set of recent clients.
void RateLimit::forgetFullBuckets(Clock::time_point now) {
  if (now - lastSweep_ < std::chrono::minutes(1)) return;
  lastSweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) {
    std::chrono::duration<double> elapsed = now - entry.second.updated;
    return entry.second.tokens + elapsed.count() * perSecond_ >= burst_;
  });
}

bool RateLimit::take(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Bucket& bucket = refreshed(key, now);
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

bool RateLimit::allows(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return refreshed(key, now).tokens >= 1;
}

int RateLimit::secondsUntilAllowed(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  double missing = 1 - refreshed(key, now).tokens;
  return missing <= 0 ? 0 : static_cast<int>(std::ceil(missing / perSecond_));
}

}  // namespace devstack
