#pragma once

// Recognises the picture formats we accept for upload by their first bytes,
// never by the name or media type the sender claims.

#include <optional>
#include <string_view>

namespace devstack {

// The file extension for a PNG, JPEG, WebP or GIF picture; nothing otherwise.
std::optional<std::string_view> imageExtension(std::string_view bytes);

}  // namespace devstack
