#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/runtime/Loop.h"
#include "frontend/stores/AppContext.h"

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

// Which chapter's row the seconds of the playing item go to.
struct WatchTarget {
  std::string userId, courseId, chapterId;
  bool keepsPosition = false;  // a chapter's own video (lessons share the row)
  bool operator==(const WatchTarget&) const = default;
};

// Resume and watch time of the player: counts what is played and saves it
// with the position every ten seconds of playback, on pause and when the item
// is left. The saves go out through the progress outbox, which keeps those
// that cannot be sent until the backend answers again.
class WatchProgress {
 public:
  static constexpr double kSaveEvery = 10;  // seconds of playback

  explicit WatchProgress(AppContext app) : app_(app) {}

  // A new item plays; what the previous one played is saved first.
  void start(std::optional<WatchTarget> target);
  void time(double position);
  void pause();
  // The item or the screen is left.
  void stop() { start(std::nullopt); }
  // Sends the kept saves, oldest first.
  void flush();
  // The newest position known for the chapter: an unsent save, else its row.
  std::optional<std::int64_t> savedPosition(const std::string& userId, const std::string& courseId,
                                            const std::string& chapterId) const;

 private:
  void save();

  AppContext app_;
  std::optional<WatchTarget> target_;
  PlayMeter meter_;
};

}  // namespace kestrova::learning
