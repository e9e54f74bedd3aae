/*
 * Tells a picture's format from its signature bytes.
 */
#include "ImageKind.h"

namespace devstack {

std::optional<std::string_view> imageExtension(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv)) return "png";
  if (bytes.starts_with("\xff\xd8\xff"sv)) return "jpg";
  if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return "gif";
  // WAV and AVI files also start with RIFF, so bytes 8 to 11 must name WEBP too.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) {
    return "webp";
  }
  return std::nullopt;
}

}  // namespace devstack
