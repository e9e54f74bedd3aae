#pragma once

#include <string>
#include <string_view>

namespace kestrova::format {

// Turns a course description, written in the light Markdown dialect of course
// authors, into an HTML fragment: headings, rules, quotations, bullet and
// numbered lists (an item after a blank line inside a list carries the class
// "spaced"), fenced code blocks, strong and emphasised text, inline code and
// links. Everything the author typed is escaped first, so no markup but the
// converter's own reaches the fragment, and link targets follow the address
// rule (AddressRule.h).
std::string convertDescription(std::string_view description);

}  // namespace kestrova::format
