#pragma once

#include <string_view>
#include <vector>

#include "frontend/runtime/Element.h"

namespace kestrova::format {

// HTML written by course authors (on its own or as rendered Markdown) turned
// into elements for the page. It is parsed as a browser would parse it and
// then rebuilt from an allow-list: text and formatting, lists, tables,
// quotations, pictures, media and links stay; script, style sheets, frames,
// forms, plug-ins, SVG and MathML go with everything inside them; any other
// element is replaced by its content. Only listed attributes stay (never an
// event attribute), inline styles pass the style filter, every address
// attribute follows the address rule, and links open in a new window without
// access to the opener. Nesting deeper than a fixed limit is drawn as text.
std::vector<Element> sanitizeHtml(std::string_view html);

}  // namespace kestrova::format
