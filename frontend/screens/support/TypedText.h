#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// The text without white space at either end, as messages are sent.
std::string trimmed(std::string_view text);

// The text with its ASCII letters in lower case, as searches compare.
std::string lowerCase(std::string_view text);

}  // namespace kestrova
