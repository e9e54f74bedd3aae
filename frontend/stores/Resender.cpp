/*
 * Runs delivery rounds one at a time. sendNow() starts run(), or during a round sets again_ so
 * that the loop in run() goes round once more. A failed round ends that loop and sets a timer that
 * calls sendNow() again; offline no timer is set, since the reconnect callback makes the same
 * call.
 */
#include "frontend/stores/Resender.h"

#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/SessionStore.h"

namespace kestrova {

Resender::Resender(SessionStore& session, ConnectivityStore& connectivity, Round round)
    : session_(session),
      connectivity_(connectivity),
      round_(std::move(round)),
      loop_(Loop::current()),
      reconnected_(connectivity.onReconnected([this] {
        failures_ = 0;
        sendNow();
      })),
      signedIn_([this] {
        const bool someone = session_.user().has_value();
        if (someone) sendNow();
      }) {}

Resender::~Resender() {
  loop_.cancel(retryTimer_);
}

void Resender::sendNow() {
  const auto& user = session_.user.peek();
  if (!user) return;
  if (running_) {
    again_ = true;
    return;
  }
  loop_.cancel(retryTimer_);
  retryTimer_ = 0;
  work_.spawn(run(user->id));
}

Task<void> Resender::run(std::string userId) {
  running_ = true;
  bool delivered = true;
  do {
    again_ = false;
    delivered = co_await round_(userId);
  } while (again_ && delivered);
  running_ = false;
  if (delivered) {
    failures_ = 0;
    co_return;
  }
  // Offline, the reconnect brings the next round.
  if (connectivity_.offline.peek()) co_return;
  // The pause is computed from the failures before this one, so the first failure passes 0, the
  // second 1. A delivered round or a reconnect starts the count again.
  retryTimer_ = loop_.setTimeout(ConnectivityStore::probeDelay(failures_++, 0.5), [this] {
    retryTimer_ = 0;
    sendNow();
  });
}

}  // namespace kestrova
