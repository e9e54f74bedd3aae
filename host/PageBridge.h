#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::host {

// The web view offers the page's message handler to every frame of the page,
// those of other origins (an attachment, a video player) among them. Only the
// program's own top-level page may speak to the program: the host puts this
// run's key into the entry document, which frames of other origins cannot
// read, and the page puts it before every message it posts.
class PageBridgeKey {
 public:
  PageBridgeKey();

  // The entry document carrying the key in a <meta name="kestrova-bridge">
  // at the start of its head, where the page's script takes it from.
  std::string sealEntryDocument(std::string document) const;

  // The message behind the key, or nothing when `posted` does not start with
  // this run's key. The first refusal is written to standard error; later
  // ones are dropped silently, so a frame posting in a loop cannot flood it.
  std::optional<std::string_view> open(std::string_view posted);

  const std::string& value() const { return key_; }

 private:
  std::string key_;
  bool refusedBefore_ = false;
};

}  // namespace kestrova::host
