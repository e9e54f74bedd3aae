#pragma once

#include <string>
#include <string_view>

#include "frontend/runtime/Element.h"

namespace kestrova::format::testing {

// What makes author text dangerous once drawn: a script (or other active)
// element, an event attribute, an address whose scheme a browser would
// honour but the address rule refuses, or a style that can load something.
// Each returns an empty text when the output is safe, else what is wrong.

// For HTML fragments, parsed as a browser would parse them.
std::string findUnsafeHtml(std::string_view html);

// For element trees, whose attributes the page sets verbatim.
std::string findUnsafeElement(const Element& root);

}  // namespace kestrova::format::testing
