#pragma once

#include <functional>
#include <string>

#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/runtime/Watch.h"

namespace kestrova {

class SessionStore;
class ConnectivityStore;

// When what a store keeps for the backend goes out: for the signed-in student
// as soon as one signs in (also at start), on every reconnect, on request,
// and after a growing pause while the backend answers but fails. One round
// runs at a time; a request during a round asks for one more.
class Resender {
 public:
  // Sends what the student's store keeps; false when something could not be
  // delivered and is kept for another round.
  using Round = std::function<Task<bool>(std::string userId)>;

  Resender(SessionStore& session, ConnectivityStore& connectivity, Round round);
  ~Resender();
  Resender(const Resender&) = delete;
  Resender& operator=(const Resender&) = delete;

  void sendNow();

 private:
  Task<void> run(std::string userId);

  SessionStore& session_;
  ConnectivityStore& connectivity_;
  Round round_;
  Loop& loop_;
  TimerId retryTimer_ = 0;
  int failures_ = 0;
  bool running_ = false;
  bool again_ = false;
  Scope work_;
  Subscription reconnected_;
  Watch signedIn_;
};

}  // namespace kestrova
