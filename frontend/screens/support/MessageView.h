#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/runtime/Element.h"
#include "frontend/screens/support/MessageLog.h"

namespace kestrova {

// A piece of a message's text: plain, or an address shown as a link.
struct TextRun {
  std::string text;
  std::string href;  // empty for plain text
  bool operator==(const TextRun&) const = default;
};

// Splits a message into plain runs and links: every run that begins with
// "http://", "https://" or "www." and reaches to the next white space is a
// link, and one beginning with "www." gets "https://" in front.
std::vector<TextRun> splitLinks(std::string_view text);

// What a message row does when the student acts on it.
class MessageActions {
 public:
  virtual void replyTo(const std::string& messageId) = 0;
  // Addresses in messages open in the system's browser, never in the program.
  virtual void openLink(const std::string& href) = 0;

 protected:
  ~MessageActions() = default;
};

// Everything one message row shows, so a row is built again only when it
// changed. Entries never change, so comparing rows compares addresses, and
// making one copies no text.
struct MessageRow {
  MessageEntry message;
  MessageEntry quoted;  // null: no quote block
  std::string quoteAuthor;
  bool own = false;
  bool canReply = false;
  MessageActions* actions = nullptr;
  bool operator==(const MessageRow&) const = default;
};

// One message: the user's own on the right, others on the left; in its
// bubble the quote, the text with its links (the first repeated under it),
// the time and the reply button. The bubble is a lazy view of `row`: a row
// that a search hides stays built, and hiding or showing it again draws the
// row alone.
Element messageRow(const MessageRow& row, bool hidden);

}  // namespace kestrova
