#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/runtime/Result.h"

namespace kestrova::downloads {

// A file a stream's playlist names, and the name it gets on disk.
struct StreamFile {
  std::string url;
  std::string name;
  bool operator==(const StreamFile&) const = default;
};

// A stream's playlist made ready for disk: its text with every address
// replaced by a local name, and the files to fetch for it.
struct LocalPlaylist {
  std::string text;
  std::vector<StreamFile> files;
};

// Whether a playlist lists renditions (a master playlist) rather than segments.
bool isMasterPlaylist(std::string_view text);

// The address of the rendition to keep from a master playlist: the one with
// the highest bandwidth, resolved against `baseUrl`. An error when the text
// lists none or names a rendition on another server.
Result<std::string> chooseRendition(std::string_view text, const std::string& baseUrl);

// Rewrites a media playlist (segments, keys and initialisation sections) to
// local names. Refused: a text that is not a playlist, a live playlist (it
// never ends), and any file on another server than `baseUrl`'s, which a
// tampered playlist could use to fetch from wherever it likes.
Result<LocalPlaylist> localPlaylist(std::string_view text, const std::string& baseUrl);

// Error codes of the two functions above.
namespace playlist_error {
inline constexpr std::string_view kNotPlaylist = "not-playlist";
inline constexpr std::string_view kLive = "live";
inline constexpr std::string_view kOtherHost = "other-host";
}  // namespace playlist_error

}  // namespace kestrova::downloads
