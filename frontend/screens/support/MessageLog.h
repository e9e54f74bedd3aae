#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/backend/Records.h"

namespace kestrova {

// One message as a conversation shows it. `key` stays what it was when the
// entry first appeared, so a provisional entry that becomes its stored row
// keeps its place on the page. The time of day and the lower-cased text are
// worked out once, not on every drawing or search keystroke. An entry never
// changes once made: a changed message is a new entry, so drawings can hold
// entries and tell them apart by address alone.
struct LoggedMessage {
  LoggedMessage(std::string key, Message row);

  const std::string key;
  const Message row;
  const std::string time;
  const std::string folded;
};
using MessageEntry = std::shared_ptr<const LoggedMessage>;

// The messages of one ticket, oldest first, each shown exactly once however
// it arrives: loaded, delivered live, returned by its own insert (in either
// order), or fetched again after a lost connection. A message being sent sits
// at the end as a provisional entry until its stored row replaces it, which
// is the first copy of that row to arrive by any of those ways: the service
// may deliver it live or in a reading before the insert answers.
class MessageLog {
 public:
  const std::vector<MessageEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The entry of the message `id`, or nullptr.
  const MessageEntry* entry(const std::string& id) const;
  const Message* find(const std::string& id) const;
  bool contains(const std::string& id) const { return index_.contains(id); }
  // Changes with every change of the entries.
  std::uint64_t revision() const { return revision_; }

  // The ticket's messages as read from the service; provisional entries
  // still waiting for their insert stay at the end.
  void load(std::vector<Message> rows);
  // Rows read again after an interruption: the ones not shown yet are put in
  // place by their creation time. Returns whether any was new.
  bool merge(std::vector<Message> rows);
  // A live insert; false when the row is already shown.
  bool add(Message row);
  // A live update of a shown row; false when it is not shown.
  bool replace(Message row);
  bool remove(const std::string& id);

  // Appends the entry shown while `row` is being sent; its id is set to
  // "temp-{milliseconds}" (made unique within the log) and returned.
  std::string addProvisional(Message row, std::int64_t millisecondsSince1970);
  // The insert returned `stored`: the stored row takes the provisional
  // entry's place, unless it is shown already.
  void confirm(const std::string& provisionalId, Message stored);
  // The insert failed: the provisional entry goes.
  void drop(const std::string& provisionalId);

 private:
  void reindex();
  void append(std::string key, Message row);
  void insertByTime(Message row);
  // `row` takes the place of the entry at `at`, which keeps its key.
  void takePlace(std::size_t at, Message row);
  // The stored `row` takes the place of the provisional entry it is the copy
  // of; false when it is the copy of none.
  bool settle(Message& row);

  std::vector<MessageEntry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // id → position
  std::uint64_t revision_ = 0;
};

}  // namespace kestrova
