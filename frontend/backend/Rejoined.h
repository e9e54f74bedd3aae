#pragma once

#include <functional>

#include "frontend/backend/Realtime.h"

namespace kestrova {

// A status listener for subscribe() that runs `catchUp` each time the channel
// is joined again after an interruption (a lost connection, a failed join):
// changes made meanwhile were never delivered, so their owner reads anew.
RealtimeChannel::StatusListener onRejoined(std::function<void()> catchUp);

}  // namespace kestrova
