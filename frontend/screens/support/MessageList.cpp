/*
 * Draws a message log as a list of lazy chunks and rebuilds just the chunks whose inputs changed.
 * draw() walks the chunks in order, puts the positions each one shows into shown_, asks current()
 * whether the rows kept from last time still hold, and calls build() if not. Both read shown_ and
 * context_, so draw() sets these first. It stores the new revision_ only after the last chunk,
 * because current() compares the log with the previous drawing.
 */
#include "frontend/screens/support/MessageList.h"

#include <algorithm>

namespace kestrova {
namespace {

// A chunk's rows, compared by address: a chunk drawn again gets new ones.
struct ChunkRows {
  std::shared_ptr<const std::vector<ShownRow>> rows;
  bool operator==(const ChunkRows&) const = default;
};

// Takes no room of its own in the layout (see the style sheet): its rows are
// laid out as the list's own.
Element chunkView(const ChunkRows& chunk) {
  auto view = div().cls("msg-chunk");
  for (const auto& [row, hidden] : *chunk.rows)
    view.add(messageRow(row, hidden).key(row.message->key));
  return view;
}

}  // namespace

std::string quoteAuthor(const RowContext& context, const Message& quoted,
                        std::string_view ownWord) {
  if (quoted.sender_id && *quoted.sender_id == context.userId) return std::string(ownWord);
  if (quoted.sender_id && *quoted.sender_id == context.ownerId && !context.ownerName.empty())
    return context.ownerName;
  // Also the answer for a message without a sender, and for the owner while ownerName is empty.
  return "Support";
}

bool MessageList::current(const Chunk& chunk, const MessageLog& log, std::size_t begin,
                          std::size_t end) const {
  // The search result is compared before the revision, since a new needle changes shown_ without
  // changing the log.
  if (!chunk.rows || chunk.shown != shown_) return false;
  if (revision_ == log.revision()) return true;
  const auto& entries = log.entries();
  // Compares addresses and also lengths, so a last chunk that grew from 40 to 41 entries is out of
  // date.
  if (!std::equal(chunk.entries.begin(), chunk.entries.end(), entries.begin() + begin,
                  entries.begin() + end))
    return false;
  // A quoted message may have come, changed or gone anywhere in the log.
  return std::all_of(chunk.rows->begin(), chunk.rows->end(), [&](const ShownRow& shown) {
    const auto& row = shown.row;
    const auto& quotes = row.message->row.reply_to_id;
    if (!context_->quotes || !quotes) return true;
    const auto* quoted = log.entry(*quotes);
    // A quoted message that was absent and still is gives null on both sides, which counts as
    // unchanged.
    return (quoted ? quoted->get() : nullptr) == row.quoted.get();
  });
}

void MessageList::build(Chunk& chunk, const MessageLog& log, std::size_t begin, std::size_t end) {
  const auto& entries = log.entries();
  const auto& context = *context_;
  chunk.entries.assign(entries.begin() + begin, entries.begin() + end);
  chunk.shown = shown_;
  auto rows = std::make_shared<std::vector<ShownRow>>();
  rows->reserve(end - begin);
  auto shown = shown_.begin();
  for (auto at = begin; at < end; ++at) {
    const auto& entry = entries[at];
    // shown_ is ascending and walked in step with `at`: for positions 100 to 199 and shown_ {103,
    // 107}, rows 100 to 102 are hidden, 103 is shown, and the walk then waits for 107.
    const bool hidden = shown == shown_.end() || *shown != at;
    if (!hidden) ++shown;
    MessageRow row{.message = entry,
                   .quoted = nullptr,
                   .quoteAuthor = {},
                   .own = entry->row.sender_id && *entry->row.sender_id == context.userId,
                   .canReply = context.canReply,
                   .actions = context.actions};
    if (context.quotes && entry->row.reply_to_id) {
      if (const auto* quoted = log.entry(*entry->row.reply_to_id)) {
        row.quoted = *quoted;
        row.quoteAuthor = quoteAuthor(context, (*quoted)->row, "You");
      }
    }
    rows->push_back({std::move(row), hidden});
  }
  chunk.rows = std::move(rows);
}

Element MessageList::draw(const MessageLog& log, const RowContext& context,
                          const std::string& needle) {
  // The context feeds every row, and current() does not compare it, so a change drops all chunks.
  if (context_ != context) {
    chunks_.clear();
    context_ = context;
  }
  const auto& entries = log.entries();
  const auto* found = needle.empty() ? nullptr : &search_.find(log, needle);
  auto next = found ? found->begin() : std::vector<std::uint32_t>::const_iterator();
  // Rounds up: 250 entries give 349 / 100 = 3 chunks, and an empty log gives none.
  chunks_.resize((entries.size() + kChunkSize - 1) / kChunkSize);
  auto list = div().cls("tc-rows");
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const std::size_t begin = c * kChunkSize;
    const std::size_t end = std::min(begin + kChunkSize, entries.size());
    shown_.clear();
    if (found) {
      // `next` carries on from chunk to chunk and stops at the first position that belongs to a
      // later one, so the result is walked once per drawing.
      for (; next != found->end() && *next < end; ++next) shown_.push_back(*next);
    } else {
      for (auto at = begin; at < end; ++at) shown_.push_back(static_cast<std::uint32_t>(at));
    }
    auto& chunk = chunks_[c];
    if (!current(chunk, log, begin, end)) build(chunk, log, begin, end);
    list.add(lazy(chunkView, ChunkRows{chunk.rows}).key("chunk-" + std::to_string(c)));
  }
  revision_ = log.revision();
  return list;
}

}  // namespace kestrova
