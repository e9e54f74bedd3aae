#pragma once

#include <cstddef>
#include <string_view>

namespace kestrova::account {

// Something@something.something with neither white space nor a second "@" in
// any part (further full stops are fine); the caller trims first.
bool isValidEmail(std::string_view email);

// Exactly ten decimal digits; the caller trims first.
bool isValidPhone(std::string_view phone);

// Whether the text has at least `count` characters (not bytes).
bool hasAtLeastCharacters(std::string_view text, std::size_t count);

// What is wrong with a new password and its confirmation, both filled in: too
// short, or not the same; none when they will do.
const char* newPasswordProblem(std::string_view password, std::string_view confirmation);

}  // namespace kestrova::account
