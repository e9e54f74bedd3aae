#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Scope.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {
class LocalStore;
}

namespace kestrova::learning {

// Seconds of one video actually played, from the player's time updates: an
// advance counts only up to the wall-clock time it took, so seeking forward,
// fast playback and time spent paused add nothing.
class PlayMeter {
 public:
  void time(double position, Loop::Clock::time_point at);
  // A pause or a seek: the next update starts counting afresh.
  void interrupt() { last_.reset(); }
  // Whole seconds played since the last take; the fraction stays for later.
  std::int64_t takeWholeSeconds();
  double unsaved() const { return unsaved_; }
  std::optional<double> position() const { return position_; }

 private:
  std::optional<std::pair<double, Loop::Clock::time_point>> last_;
  std::optional<double> position_;
  double unsaved_ = 0;
};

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

// Which chapter's row the seconds of the playing item go to.
struct WatchTarget {
  std::string userId, courseId, chapterId;
  bool keepsPosition = false;  // a chapter's own video (lessons share the row)
  bool operator==(const WatchTarget&) const = default;
};

// Resume and watch time of the player: counts what is played, saves it with
// the position every ten seconds of playback, on pause and when the item is
// left, and sends saves one at a time, keeping those that fail for later.
class WatchProgress {
 public:
  static constexpr double kSaveEvery = 10;  // seconds of playback

  WatchProgress(AppContext app, Scope& scope);

  // A new item plays; what the previous one played is saved first.
  void start(std::optional<WatchTarget> target);
  void time(double position);
  void pause();
  // The item or the screen is left.
  void stop() { start(std::nullopt); }
  // Sends the kept saves of `userId`, oldest first.
  void flush(const std::string& userId);
  // The newest position known for the chapter: an unsent save, else its row.
  std::optional<std::int64_t> savedPosition(const std::string& userId, const std::string& courseId,
                                            const std::string& chapterId) const;

 private:
  void save();
  Task<void> sendAll(std::string userId);

  AppContext app_;
  Scope& scope_;
  WatchJournal journal_;
  std::optional<WatchTarget> target_;
  PlayMeter meter_;
  bool sending_ = false;
};

}  // namespace kestrova::learning
