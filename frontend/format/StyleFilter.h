#pragma once

#include <string>
#include <string_view>

namespace kestrova::format {

// An inline style attribute written by a course author, reduced to the
// declarations that can neither load anything nor cover the window: a
// declaration survives only when its property is one of text, colour, box
// and spacing (never position, z-index, inset or a transform), it has no
// escape, quote, comment or at-sign, and every function in it is a colour or
// arithmetic one (rgb, rgba, hsl, hsla, calc, min, max, clamp), so url(),
// image-set() and their kin never reach the page. Empty when nothing
// survives.
std::string filterStyle(std::string_view style);

}  // namespace kestrova::format
