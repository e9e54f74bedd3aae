/*
 * Marks page messages with a per-run key: sealEntryDocument() writes it into the entry document,
 * and open() accepts only messages that begin with it.
 */
#include "host/PageBridge.h"

#include <cstdio>

#include "frontend/runtime/SecretToken.h"

namespace kestrova::host {

PageBridgeKey::PageBridgeKey() : key_(secretToken()) {}

std::string PageBridgeKey::sealEntryDocument(std::string document) const {
  const auto head = document.find("<head>");
  if (head == std::string::npos) return document;
  // The 6 is the length of the head tag, so the meta element becomes its first child.
  document.insert(head + 6, R"(<meta name="kestrova-bridge" content=")" + key_ + R"(" />)");
  return document;
}

std::optional<std::string_view> PageBridgeKey::open(std::string_view posted) {
  if (posted.size() >= key_.size() && sameToken(posted.substr(0, key_.size()), key_)) {
    // A view into the posted text, valid only while that text lives.
    return posted.substr(key_.size());
  }
  if (!refusedBefore_) {
    refusedBefore_ = true;
    std::fprintf(stderr,
                 "kestrova: dropped a page message without this run's bridge key (a frame of "
                 "another page?); further ones are dropped silently\n");
  }
  return std::nullopt;
}

}  // namespace kestrova::host
