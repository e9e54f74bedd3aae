#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Appends `s` to `out` as a JSON string literal. Bytes that are not
// well-formed UTF-8 become U+FFFD, one for each maximal ill-formed part (as
// browsers decode): a WebSocket peer closes the connection on a text frame
// that is not UTF-8, and JSON.parse would keep a broken text as it is.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace kestrova
