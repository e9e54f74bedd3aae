#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// A fresh 128-bit token from the kernel's generator, as 32 lowercase hex
// digits. The program's loopback servers (the page socket in browser mode,
// the offline lessons' media server) serve only requests that carry theirs.
std::string secretToken();

// Whether `given` is `token`, taking the same time wherever the two differ.
// An empty token matches nothing.
bool sameToken(std::string_view given, std::string_view token);

}  // namespace kestrova
