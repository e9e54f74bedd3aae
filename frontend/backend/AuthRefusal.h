#pragma once

#include "frontend/runtime/Result.h"

namespace kestrova {

// Whether a sign-in was refused because the e-mail and password match no
// account, told by the Auth service's error code; an error without a code
// (older services answer in the OAuth style) is told by its message.
bool isWrongCredentials(const Error& error);

}  // namespace kestrova
