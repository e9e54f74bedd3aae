#pragma once

#include <string_view>

#include "frontend/runtime/Result.h"

namespace kestrova {

// A request that never got an answer from the service: no connection, a
// time-out, a TLS or name-lookup failure. Students see one plain sentence;
// the technical detail goes to the console. Messages the service itself sends
// are never replaced.
inline constexpr std::string_view kTransportFailureCode = "transport_failure";
inline constexpr std::string_view kUnreachableMessage =
    "Can't reach Kestrova right now. Check your internet connection and try again.";

// Logs `detail` and returns the plain error.
Error transportFailure(std::string_view detail);
bool isTransportFailure(const Error& error);

}  // namespace kestrova
