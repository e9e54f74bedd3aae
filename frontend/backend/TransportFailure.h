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

// Whether the service answered and said no, so that sending the same again
// would be refused again. No answer, a server fault, an expired sign-in or a
// busy service are worth another try.
inline bool isRefusal(const Error& error) {
  const int status = error.status;
  return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

}  // namespace kestrova
