#pragma once

#include "frontend/runtime/Element.h"

namespace kestrova {

// What the window shows while the session is being restored: a turning ring
// centred on the whole window (styled by .startup and .spinner in index.css).
Element startupSpinner();

}  // namespace kestrova
