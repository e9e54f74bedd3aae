#pragma once

#include <string_view>

namespace kestrova::format {

// The one rule for addresses that text written by course authors may carry
// (description links, and every address attribute of rendered Markdown): an
// address without a scheme (no ":" at all, or a "/", "?" or "#" before the
// first ":") is kept, and so is one whose scheme is http, https, irc, ircs,
// mailto or xmpp in any letter case. Everything else (javascript:, data:,
// vbscript:, file:, ...) is refused: the empty text instead.
std::string_view filterAddress(std::string_view address);

}  // namespace kestrova::format
