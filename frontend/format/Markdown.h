#pragma once

#include <string>
#include <string_view>

#include "frontend/runtime/Element.h"

namespace kestrova::format {

// A chapter or lesson text drawn as elements: a `div` of class "markdown"
// holding the rendered Markdown after the allow-list of sanitizeHtml(), so
// the HTML written into the text shows but never runs, and every address
// follows the address rule.
Element renderMarkdown(std::string_view markdown);

}  // namespace kestrova::format
