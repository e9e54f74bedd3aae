#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// A course description as cards show it: the plain-text preview, after HTML
// written into the description has been reduced to the text a browser would
// show of it (scripts and the like dropped, blocks kept apart by a blank), so
// a card never shows markup.
std::string cardPreview(std::string_view description);

}  // namespace kestrova
