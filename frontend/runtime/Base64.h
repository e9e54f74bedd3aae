#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Standard base64 with padding, the form the page's btoa/atob speak.
std::string base64Encode(std::string_view bytes);
// Nothing when `text` is not well-formed base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace kestrova
