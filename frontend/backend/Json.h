#pragma once

#include <nlohmann/json.hpp>

namespace kestrova {

// JSON values of requests and small answers. The ordered flavour keeps members
// in the order they were written, as the service and the official client do.
using Json = nlohmann::ordered_json;

}  // namespace kestrova
