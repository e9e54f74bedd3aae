#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// The entry document as the page must first paint it: the colour variables
// and the frame's style sheet in its head and, when the stored theme is
// known, the document element already marked with it, so a dark start never
// flashes light.
std::string entryDocument(std::string_view indexHtml, std::optional<bool> dark);

}  // namespace kestrova
