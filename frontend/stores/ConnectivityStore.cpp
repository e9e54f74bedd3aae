/*
 * Tracks reachability from the outcomes the backend client reports. The first silence sets offline
 * and starts a chain of timed pings; the first answer, from a ping or another request, stops the
 * chain, reconnects Realtime and runs the registered reloads.
 */
#include "frontend/stores/ConnectivityStore.h"

#include <algorithm>
#include <random>
#include <vector>

namespace kestrova {
namespace {

double uniformRandom() {
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

ConnectivityStore::ConnectivityStore(BackendClient& backend, Random random)
    : backend_(backend),
      random_(random ? std::move(random) : uniformRandom),
      loop_(Loop::current()) {
  backend_.observeReachability([this](bool answered) { report(answered); });
}

ConnectivityStore::~ConnectivityStore() {
  // The observer captures this, as does the timer, so both are withdrawn before the members go.
  backend_.observeReachability({});
  loop_.cancel(probeTimer_);
}

Loop::Duration ConnectivityStore::probeDelay(int attempt, double random) {
  constexpr double kFirst = 1000, kCap = 30000;
  // The exponent stops at 16 to keep the shift in range; the cap applies long before. Attempt 3
  // with random 0.5 gives 8000 ms, while attempt 5 is cut from 32000 to 30000 and spread over
  // 24000 to 36000.
  double base = std::min(kCap, kFirst * static_cast<double>(1LL << std::min(attempt, 16)));
  return Loop::Duration(static_cast<Loop::Duration::rep>(base * (0.8 + 0.4 * random)));
}

void ConnectivityStore::report(bool answered) {
  if (answered) {
    // Answers while online end here, so reloads run once per outage and not after each request.
    if (!offline.peek()) return;
    loop_.cancel(probeTimer_);
    probeTimer_ = 0;
    // The next outage starts again from the shortest wait.
    attempts_ = 0;
    offline.set(false);
    backend_.realtime().reconnectNow();
    // A reload may end another's subscription: each runs only while it is kept.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, reload] : reloads_) ids.push_back(id);
    for (auto id : ids) {
      if (auto it = reloads_.find(id); it != reloads_.end()) it->second();
    }
    return;
  }
  if (offline.peek()) return;  // already probing
  offline.set(true);
  scheduleProbe();
}

Subscription ConnectivityStore::onReconnected(std::function<void()> reload) {
  auto id = nextReload_++;
  reloads_.emplace(id, std::move(reload));
  return Subscription([this, id] { reloads_.erase(id); });
}

void ConnectivityStore::scheduleProbe() {
  loop_.cancel(probeTimer_);
  probeTimer_ = loop_.setTimeout(probeDelay(attempts_++, random_()), [this] {
    probeTimer_ = 0;
    probes_.spawn(probe());
  });
}

Task<void> ConnectivityStore::probe() {
  // The answer itself arrives through report(); only a silence needs
  // another try.
  bool answered = co_await backend_.ping();
  // Offline is checked again because another request may have been answered while this ping
  // waited.
  if (!answered && offline.peek()) scheduleProbe();
}

}  // namespace kestrova
