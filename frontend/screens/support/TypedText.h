#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// The text without white space at either end, as messages are sent.
std::string trimmed(std::string_view text);

}  // namespace kestrova
