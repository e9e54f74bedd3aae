/*
 * Checks form input through text views, without changing or storing it, and reports failure as
 * false or as a message to show. newPasswordProblem() builds on hasAtLeastCharacters(), so a
 * password's length is measured in code points rather than bytes.
 */
#include "frontend/screens/account/Validation.h"

#include <algorithm>

#include "frontend/format/TextScan.h"

namespace kestrova::account {
namespace {

bool hasWhitespace(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (format::whitespaceAt(text, i) > 0) return true;
  }
  return false;
}

}  // namespace

bool isValidEmail(std::string_view email) {
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || hasWhitespace(email)) return false;
  auto domain = email.substr(at + 1);
  if (domain.find('@') != std::string_view::npos) return false;
  // Some full stop must have a character on each side.
  auto dot = domain.find('.', 1);
  // The search began at index 1, so "a@.com" fails for want of a character before the dot, and
  // "a@b." because nothing follows it.
  return dot != std::string_view::npos && dot + 1 < domain.size();
}

bool isValidPhone(std::string_view phone) {
  return phone.size() == 10 &&
         std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasAtLeastCharacters(std::string_view text, std::size_t count) {
  // UTF-8 continuation bytes (10xxxxxx) do not start a character.
  auto characters = std::count_if(text.begin(), text.end(), [](char c) {
    // For "é", bytes C3 A9, the first counts and the second does not, giving one character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return static_cast<std::size_t>(characters) >= count;
}

const char* newPasswordProblem(std::string_view password, std::string_view confirmation) {
  if (!hasAtLeastCharacters(password, 6)) return "Password must be at least 6 characters";
  if (password != confirmation) return "Passwords do not match";
  return nullptr;
}

}  // namespace kestrova::account
