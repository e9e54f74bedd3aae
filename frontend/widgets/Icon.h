#pragma once

#include "frontend/runtime/Element.h"
#include "frontend/widgets/IconName.h"

namespace kestrova {

// An icon of the set, drawn in the current text colour at `size` pixels.
// A heavy icon (stroke 2.5 instead of 2) marks emphasis, as on the active
// sidebar entry.
Element icon(Icon which, int size = 20, bool heavy = false);

// The same icon with its shape filled in the text colour, as a marked heart
// or a rating star.
Element filledIcon(Icon which, int size = 20);

}  // namespace kestrova
