#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/screens/support/MessageLog.h"

namespace kestrova {

// The messages of one log that a search finds, kept from one keystroke to
// the next: a search that extends the previous one looks only through what
// that one found, and the same search over an unchanged log looks nowhere.
class MessageSearch {
 public:
  // The positions in `log.entries()`, ascending, of the messages whose text
  // holds `needle` (lower-cased) in any case.
  const std::vector<std::uint32_t>& find(const MessageLog& log, const std::string& needle);

 private:
  std::optional<std::uint64_t> revision_;  // of the log when `found_` was worked out
  std::string needle_;
  std::vector<std::uint32_t> found_;
};

}  // namespace kestrova
