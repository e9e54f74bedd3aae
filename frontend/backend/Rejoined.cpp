#include "frontend/backend/Rejoined.h"

#include <memory>

namespace kestrova {

RealtimeChannel::StatusListener onRejoined(std::function<void()> catchUp) {
  // The client hands copies of the listener around: the flag is shared.
  auto interrupted = std::make_shared<bool>(false);
  return [interrupted, catchUp = std::move(catchUp)](SubscribeStatus status, const std::string&) {
    if (status != SubscribeStatus::Subscribed) {
      *interrupted = true;
    } else if (*interrupted) {
      *interrupted = false;
      catchUp();
    }
  };
}

}  // namespace kestrova
