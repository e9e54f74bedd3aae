#pragma once

#include <memory>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The component the page draws: the application's root. It is defined in a
// file of its own so a test program can link a root of its own around the
// same stores.
std::unique_ptr<Component> makeRoot(AppContext app);

}  // namespace kestrova
