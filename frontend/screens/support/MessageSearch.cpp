/*
 * Finds the messages whose lower-cased text holds a needle, narrowing the previous result or else
 * scanning the whole log.
 */
#include "frontend/screens/support/MessageSearch.h"

#include <algorithm>

namespace kestrova {

const std::vector<std::uint32_t>& MessageSearch::find(const MessageLog& log,
                                                      const std::string& needle) {
  const auto& entries = log.entries();
  auto holds = [&](std::uint32_t at) {
    return entries[at]->folded.find(needle) != std::string::npos;
  };
  // Any text holding "hell" also holds "hel", so the earlier result can be filtered; going back to
  // "he" scans again.
  if (revision_ == log.revision() && needle.starts_with(needle_)) {
    if (needle != needle_) std::erase_if(found_, [&](std::uint32_t at) { return !holds(at); });
  } else {
    found_.clear();
    for (std::uint32_t at = 0; at < entries.size(); ++at) {
      if (holds(at)) found_.push_back(at);
    }
  }
  revision_ = log.revision();
  needle_ = needle;
  return found_;
}

}  // namespace kestrova
