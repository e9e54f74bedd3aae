#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::learning {

// The document viewer service that shows office documents inside a frame.
inline constexpr std::string_view kDocumentViewer = "https://docs.google.com/gview";

// The address the attachment viewer's frame shows for a file: PDFs and
// everything that is not an office document at its own address, office
// documents (by `type` alone) through the document viewer. Nothing when there
// is no address, or when it is not an http(s) address, since any other kind
// (javascript:, file:, data:) would run or read things inside the program.
std::optional<std::string> attachmentDisplayAddress(std::string_view url, std::string_view type);

}  // namespace kestrova::learning
