#pragma once

// The one reader of JSON request bodies, used by every handler (REST, Auth,
// the operator's API, the Razorpay sandbox). The code after it (SQL building,
// copies, serialisation) walks values recursively, and one request must
// never take the whole server down: bodies larger or nested deeper than
// these limits are refused while parsing, before any of that code runs.

#include <cstddef>
#include <string_view>

#include "ApiError.h"

namespace devstack {

inline constexpr std::size_t kMaxJsonBody = 2 * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 32;

// The parsed body, or a 400 ApiError (code empty; callers give it their
// service's code) whose message says what is wrong with it. Empty text is
// not JSON.
ApiResult<nlohmann::json> parseJsonBody(std::string_view text);

}  // namespace devstack
