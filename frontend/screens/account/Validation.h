#pragma once

#include <string_view>

namespace kestrova::account {

// Something@something.something with neither white space nor a second "@" in
// any part (further full stops are fine); the caller trims first.
bool isValidEmail(std::string_view email);

// Exactly ten decimal digits; the caller trims first.
bool isValidPhone(std::string_view phone);

}  // namespace kestrova::account
