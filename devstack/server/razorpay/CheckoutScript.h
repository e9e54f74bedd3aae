#pragma once

#include <string_view>

namespace devstack {

// The text of checkout.js, compiled in so the server needs no files at run time.
extern const std::string_view kCheckoutScript;

}  // namespace devstack
