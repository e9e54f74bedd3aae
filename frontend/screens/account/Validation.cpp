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
  return dot != std::string_view::npos && dot + 1 < domain.size();
}

bool isValidPhone(std::string_view phone) {
  return phone.size() == 10 &&
         std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace kestrova::account
