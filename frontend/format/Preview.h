#pragma once

#include <string>
#include <string_view>

namespace kestrova::format {

// A course description reduced to one plain paragraph for cards and lists:
// the light Markdown of descriptions (headings, emphasis, code, pictures,
// links, quotations, list marks) is stripped and runs of blank lines shrink
// to one. An empty description gives an empty text.
std::string plainTextPreview(std::string_view description);

}  // namespace kestrova::format
