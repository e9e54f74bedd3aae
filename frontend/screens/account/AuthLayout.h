#pragma once

#include "frontend/runtime/Element.h"
#include "frontend/runtime/Router.h"

namespace kestrova::account {

// The shared look of the login and sign-up screens: a brand panel at the
// left, and at the right the toast and a centred column with the form card,
// the links to the about, terms and privacy pages and the version label. In
// narrow windows the brand panel gives way to a small brand block that
// heads the column, its logo `logoSize` pixels.
Element authLayout(Router& router, int logoSize, Element toast, Element card);

}  // namespace kestrova::account
