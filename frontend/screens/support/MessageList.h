#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/runtime/Element.h"
#include "frontend/screens/support/MessageLog.h"
#include "frontend/screens/support/MessageSearch.h"
#include "frontend/screens/support/MessageView.h"

namespace kestrova {

// What all rows of a conversation share.
struct RowContext {
  std::string userId;
  std::string ownerId;    // the ticket's owner
  std::string ownerName;  // as the ticket list knows it; may be empty
  bool quotes = false;    // whether replies show the message they quote
  bool canReply = false;
  MessageActions* actions = nullptr;
  bool operator==(const RowContext&) const = default;
};

// Who wrote `quoted`, as a quote names them: `ownWord` for the user, the
// owner's name for the owner, else "Support".
std::string quoteAuthor(const RowContext& context, const Message& quoted, std::string_view ownWord);

// A row, and whether the search hides it.
struct ShownRow {
  MessageRow row;
  bool hidden = false;
  bool operator==(const ShownRow&) const = default;
};

// The rows of one conversation. They are drawn in lazy chunks of
// consecutive messages, so a drawing compares one value per chunk rather than
// one per message: a message arriving at the end draws the last chunk again,
// and a search keystroke the chunks in which it hides or shows a message. The
// rows a search hides stay on the page, hidden. The chunks and the search are
// kept from one drawing to the next; both only remember work done, and what
// is drawn depends on the arguments alone.
class MessageList {
 public:
  static constexpr std::size_t kChunkSize = 100;

  // The list of the messages of `log`, showing those whose text holds
  // `needle` (lower-cased) in any case; all of them when it is empty. One
  // list draws one log.
  Element draw(const MessageLog& log, const RowContext& context, const std::string& needle);

 private:
  struct Chunk {
    std::vector<MessageEntry> entries;  // the part of the log it was made from
    std::vector<std::uint32_t> shown;   // the positions of those the search shows
    std::shared_ptr<const std::vector<ShownRow>> rows;
  };
  bool current(const Chunk& chunk, const MessageLog& log, std::size_t begin, std::size_t end) const;
  void build(Chunk& chunk, const MessageLog& log, std::size_t begin, std::size_t end);

  MessageSearch search_;
  std::optional<RowContext> context_;
  std::optional<std::uint64_t> revision_;  // of the log when last drawn
  std::vector<Chunk> chunks_;
  std::vector<std::uint32_t> shown_;  // the positions a chunk shows, while drawing
};

}  // namespace kestrova
