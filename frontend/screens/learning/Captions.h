#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/runtime/Task.h"

namespace kestrova {
class HttpTransport;
}

namespace kestrova::learning {

// Captions larger than this are not shown: a real lesson's file is a few
// hundred kilobytes, and the text goes to the page whole.
inline constexpr std::size_t kCaptionMaxBytes = 2 * 1024 * 1024;

// Where a video's captions may be, in the order tried: the same address
// with ".vtt" in place of the file's extension, then the chapter's
// attachments that are WebVTT files.
std::vector<std::string> captionAddresses(std::string_view videoUrl,
                                          const std::vector<Attachment>& attachments);

// Whether `text` is a WebVTT file the page can be given: within the size
// limit, opening with the "WEBVTT" signature, and every cue timing line
// readable, with at least one cue.
bool isWebVtt(std::string_view text);

// The first of `addresses` that answers with valid captions; nothing when
// none does (missing, refused, unreachable or not WebVTT).
Task<std::optional<std::string>> fetchCaptions(HttpTransport& http,
                                               std::vector<std::string> addresses);

}  // namespace kestrova::learning
