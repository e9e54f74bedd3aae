/*
 * Lets the error code settle the matter when there is one; only without it is the message
 * searched, ignoring case.
 */
#include "frontend/backend/AuthRefusal.h"

#include "frontend/format/LowerCase.h"

namespace kestrova {

bool isWrongCredentials(const Error& error) {
  if (!error.code.empty()) {
    return error.code == "invalid_credentials" || error.code == "user_not_found";
  }
  auto lower = format::lowerCase(error.message);
  return lower.find("invalid login credentials") != std::string::npos ||
         lower.find("user not found") != std::string::npos;
}

}  // namespace kestrova
