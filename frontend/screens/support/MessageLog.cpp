/*
 * Keeps a ticket's messages in order and pairs each stored row with the provisional entry it
 * confirms. Rows coming through load(), merge() and add() are checked by id and then matched by
 * content with isCopyOf(); confirm() goes by the provisional id instead. index_ must give the
 * position of every entry, so inserting or erasing in the middle calls reindex(), while appending
 * and replacing in place touch one slot. Each change of entries_ also raises revision_, by which
 * the message list and the search notice it.
 */
#include "frontend/screens/support/MessageLog.h"

#include <algorithm>

#include "frontend/format/Instant.h"
#include "frontend/format/LowerCase.h"
#include "frontend/screens/support/TimeText.h"

namespace kestrova {
namespace {

bool isProvisional(const Message& row) {
  return row.id.starts_with("temp-");
}

// Whether the stored `row` is the message the provisional entry `sent`
// stands for: the same sender, ticket, text and quote. Two such messages sent
// one after the other are told apart by their order alone, which shows alike.
bool isCopyOf(const Message& row, const Message& sent) {
  return isProvisional(sent) && row.sender_id == sent.sender_id && row.chat_id == sent.chat_id &&
         row.message == sent.message && row.reply_to_id == sent.reply_to_id;
}

// Whether `a` was created after `b`; a row without a readable time counts
// as the oldest.
bool later(const Message& a, const Message& b) {
  // Equal times give false, and so does an unreadable time in `a`; a readable `a` is later than an
  // unreadable `b`.
  auto at = a.created_at ? format::parseInstant(*a.created_at) : std::nullopt;
  auto bt = b.created_at ? format::parseInstant(*b.created_at) : std::nullopt;
  if (!at) return false;
  return !bt || *at > *bt;
}

std::string timeOf(const Message& row) {
  auto at = row.created_at ? format::parseInstant(*row.created_at) : std::nullopt;
  return at ? clockTime(*at) : std::string();
}

MessageEntry makeEntry(std::string key, Message row) {
  return std::make_shared<const LoggedMessage>(std::move(key), std::move(row));
}

}  // namespace

// time and folded read this->row because the parameter has been moved from by then. This relies on
// row being declared before them, as members are initialized in order of declaration.
LoggedMessage::LoggedMessage(std::string key, Message row)
    : key(std::move(key)),
      row(std::move(row)),
      time(timeOf(this->row)),
      folded(format::lowerCase(this->row.message.value_or(""))) {}

// The pointer leads into entries_, so it holds only until the log next changes.
const MessageEntry* MessageLog::entry(const std::string& id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

const Message* MessageLog::find(const std::string& id) const {
  const auto* found = entry(id);
  return found ? &(*found)->row : nullptr;
}

void MessageLog::reindex() {
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_[entries_[i]->row.id] = i;
}

void MessageLog::append(std::string key, Message row) {
  index_[row.id] = entries_.size();
  entries_.push_back(makeEntry(std::move(key), std::move(row)));
  ++revision_;
}

void MessageLog::load(std::vector<Message> rows) {
  std::vector<MessageEntry> pending;
  for (auto& entry : entries_) {
    // Provisional entries are taken out before the clear, as the rows read from the service do not
    // include them.
    if (isProvisional(entry->row)) pending.push_back(std::move(entry));
  }
  entries_.clear();
  index_.clear();
  for (auto& row : rows) {
    // index_ was emptied above, so this skips repeats within `rows` itself; the first one wins.
    if (row.id.empty() || index_.contains(row.id)) continue;
    std::string key = row.id;
    // Stored before its insert answered: it keeps the provisional entry's place on the page.
    auto sent = std::find_if(pending.begin(), pending.end(),
                             [&](const MessageEntry& e) { return isCopyOf(row, e->row); });
    if (sent != pending.end()) {
      key = (*sent)->key;
      // A provisional entry is used up by one row, so two equal messages in `rows` claim two
      // different entries, in order.
      pending.erase(sent);
    }
    append(std::move(key), std::move(row));
  }
  for (auto& entry : pending) {
    index_[entry->row.id] = entries_.size();
    // The entry itself moves back, not a copy, so its address and key stay the same for drawings
    // that compare them.
    entries_.push_back(std::move(entry));
  }
  ++revision_;
}

void MessageLog::insertByTime(Message row) {
  // Before the first later stored message; provisional entries stay last.
  auto at = std::find_if(entries_.begin(), entries_.end(), [&](const MessageEntry& e) {
    // With rows at 10:00 and 10:05, one from 10:03 goes between them, and another from 10:05 goes
    // after the one already there.
    return isProvisional(e->row) || later(e->row, row);
  });
  std::string key = row.id;
  entries_.insert(at, makeEntry(std::move(key), std::move(row)));
  reindex();
  ++revision_;
}

// Keeps the position whatever the new row's creation time. The old id must leave index_ before the
// entry that holds it is replaced.
void MessageLog::takePlace(std::size_t at, Message row) {
  auto& shown = entries_[at];
  index_.erase(shown->row.id);
  index_[row.id] = at;
  shown = makeEntry(shown->key, std::move(row));
  ++revision_;
}

// Moves from `row` only when it returns true, so callers can still use the row after false.
bool MessageLog::settle(Message& row) {
  auto sent = std::find_if(entries_.begin(), entries_.end(),
                           [&](const MessageEntry& e) { return isCopyOf(row, e->row); });
  if (sent == entries_.end()) return false;
  takePlace(static_cast<std::size_t>(sent - entries_.begin()), std::move(row));
  return true;
}

bool MessageLog::merge(std::vector<Message> rows) {
  bool added = false;
  for (auto& row : rows) {
    if (row.id.empty() || contains(row.id)) continue;
    // A confirmed provisional entry stays where it stands; only a row that matches none is placed
    // by time.
    if (!settle(row)) insertByTime(std::move(row));
    added = true;
  }
  return added;
}

bool MessageLog::add(Message row) {
  if (row.id.empty() || contains(row.id)) return false;
  if (settle(row)) return true;
  // A live row is normally the newest: appended without touching the others.
  bool newest = entries_.empty() ||
                (!isProvisional(entries_.back()->row) && !later(entries_.back()->row, row));
  // Covers an older row and also a log ending in a provisional entry, which has to remain behind
  // the stored ones.
  if (!newest) {
    insertByTime(std::move(row));
    return true;
  }
  std::string key = row.id;
  append(std::move(key), std::move(row));
  return true;
}

bool MessageLog::replace(Message row) {
  auto it = index_.find(row.id);
  if (it == index_.end()) return false;
  auto& shown = entries_[it->second];
  // The id is unchanged, so index_ stays right, and the kept key holds the message's place on the
  // page.
  shown = makeEntry(shown->key, std::move(row));
  ++revision_;
  return true;
}

bool MessageLog::remove(const std::string& id) {
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
  reindex();
  ++revision_;
  return true;
}

std::string MessageLog::addProvisional(Message row, std::int64_t millisecondsSince1970) {
  std::string id = "temp-" + std::to_string(millisecondsSince1970);
  // Two sends within one millisecond still need two entries.
  for (int n = 1; contains(id); ++n)
    id = "temp-" + std::to_string(millisecondsSince1970) + "-" + std::to_string(n);
  // For the time 1000 the ids tried are "temp-1000", "temp-1000-1", "temp-1000-2" and so on. The
  // id is the entry's key too, and outlives the id itself there once a stored row takes over.
  row.id = id;
  append(id, std::move(row));
  return id;
}

void MessageLog::confirm(const std::string& provisionalId, Message stored) {
  auto it = index_.find(provisionalId);
  // Another copy of the row may have settled the provisional entry already. Then drop() finds
  // nothing and add() refuses the shown id; if the entry is still there beside the stored row,
  // drop() removes it.
  if (it == index_.end() || contains(stored.id)) {
    drop(provisionalId);
    add(std::move(stored));
    return;
  }
  takePlace(it->second, std::move(stored));
}

void MessageLog::drop(const std::string& provisionalId) {
  remove(provisionalId);
}

}  // namespace kestrova
