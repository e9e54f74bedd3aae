#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Store.h"
#include "frontend/runtime/Subscription.h"

namespace kestrova {

// Whether the backend can be reached. A request that gets no answer at all
// marks the program offline; from then on the backend is asked with a capped,
// jittered back-off until it answers. When it does, Realtime reconnects at
// once (its channels join again by themselves) and the open screens are asked
// to load again what they show.
class ConnectivityStore : public Store {
 public:
  // A number in [0, 1): the jitter's source, fixed in tests.
  using Random = std::function<double()>;

  explicit ConnectivityStore(BackendClient& backend, Random random = {});
  ~ConnectivityStore() override;

  Field<bool> offline{this, false};

  // Runs `reload` each time the backend answers again after the program was
  // offline, for as long as the returned subscription lives.
  Subscription onReconnected(std::function<void()> reload);

  // Called with the outcome of every request: whether an answer came.
  void report(bool answered);

  // The wait before probe number `attempt` (from 0): 1 s doubling up to
  // 30 s, then spread by ±20 % with `random` so many clients do not knock at
  // the same moment.
  static Loop::Duration probeDelay(int attempt, double random);

 private:
  void scheduleProbe();
  Task<void> probe();

  BackendClient& backend_;
  Random random_;
  Loop& loop_;
  TimerId probeTimer_ = 0;
  int attempts_ = 0;
  Scope probes_;
  std::map<std::uint64_t, std::function<void()>> reloads_;
  std::uint64_t nextReload_ = 0;
};

}  // namespace kestrova
