#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class LocalStore;

// A save of played seconds (and, for a chapter's own video, the position)
// that has not reached the backend yet. `sent` saves keep their id when sent
// again, so the backend can tell a repeat from new seconds.
struct PendingWatchSave {
  std::string id, userId, courseId, chapterId;
  std::int64_t seconds = 0;
  std::optional<std::int64_t> position;
  bool sent = false;
};

// The saves not yet accepted, kept in the local store so that none is lost
// when the network or the program goes away.
class WatchJournal {
 public:
  static constexpr const char* kKey = "watch-progress";

  explicit WatchJournal(LocalStore& local) : local_(local) {}
  std::vector<PendingWatchSave> all() const;
  // Adds to the newest unsent save of the same student and chapter, or keeps a new one.
  void add(PendingWatchSave save);
  void markSent(const std::string& id);
  void remove(const std::string& id);
  std::optional<std::int64_t> latestPosition(const std::string& userId,
                                             const std::string& chapterId) const;

 private:
  void write(const std::vector<PendingWatchSave>& saves);
  LocalStore& local_;
};

}  // namespace kestrova
