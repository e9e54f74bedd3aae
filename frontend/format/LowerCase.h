#pragma once

#include <string>
#include <string_view>

namespace kestrova::format {

// The text with its letters A to Z in lower case and every other byte as it
// is, whatever the computer's locale: how searches and addresses compare.
std::string lowerCase(std::string_view text);

}  // namespace kestrova::format
