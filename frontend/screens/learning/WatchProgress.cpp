/*
 * Turns the player's time updates into watch-time saves. Each update feeds the meter, which adds
 * up the seconds really played; once enough have gathered, or on a pause or change of item, they
 * are taken out of the meter and handed to the outbox. Nothing is counted or saved while no target
 * is set.
 */
#include "frontend/screens/learning/WatchProgress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "frontend/stores/CourseStore.h"
#include "frontend/stores/ProgressOutbox.h"

namespace kestrova::learning {
namespace {

// Updates come about four times a second; an advance a little longer than
// the wall-clock gap is jitter, a much longer one a seek.
constexpr double kJitter = 1.0;

std::string newSaveId() {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(20, '0');
  for (char& c : id) c = kHex[random() % 16];
  return id;
}

}  // namespace

void PlayMeter::time(double position, Loop::Clock::time_point at) {
  position_ = position;
  if (last_) {
    const double advance = position - last_->first;
    const double elapsed = std::chrono::duration<double>(at - last_->second).count();
    // With 0.25 s elapsed, an advance of 0.25 or 0.5 adds 0.25, while a jump of 30 or a step back
    // adds nothing. The next update is measured from here either way.
    if (advance > 0 && advance <= elapsed + kJitter) unsaved_ += std::min(advance, elapsed);
  }
  last_ = {position, at};
}

// From 10.3 gathered seconds this returns 10 and leaves about 0.3.
std::int64_t PlayMeter::takeWholeSeconds() {
  const double whole = std::floor(unsaved_);
  unsaved_ -= whole;
  return static_cast<std::int64_t>(whole);
}

void WatchProgress::start(std::optional<WatchTarget> target) {
  if (target_ == target) return;
  // Must run before the target and meter are replaced, since it credits the old item's seconds to
  // the old target.
  save();
  target_ = std::move(target);
  meter_ = PlayMeter{};
}

void WatchProgress::time(double position) {
  if (!target_) return;
  meter_.time(position, Loop::current().now());
  if (meter_.unsaved() >= kSaveEvery) save();
}

void WatchProgress::pause() {
  // This forgets the last update but not the position, which save() still needs.
  meter_.interrupt();
  save();
}

void WatchProgress::save() {
  if (!target_) return;
  const std::int64_t seconds = meter_.takeWholeSeconds();
  std::optional<std::int64_t> position;
  if (target_->keepsPosition && meter_.position()) {
    position = static_cast<std::int64_t>(std::floor(*meter_.position()));
  }
  // A lesson with less than one whole second played sends nothing; a chapter's own video still
  // sends its position with 0 seconds.
  if (seconds == 0 && !position) return;
  app_.outbox.saveWatch({newSaveId(), target_->userId, target_->courseId, target_->chapterId,
                         seconds, position, false});
}

void WatchProgress::flush() {
  app_.outbox.flush();
}

std::optional<std::int64_t> WatchProgress::savedPosition(const std::string& userId,
                                                         const std::string& courseId,
                                                         const std::string& chapterId) const {
  if (auto kept = app_.outbox.keptPosition(userId, chapterId)) return kept;
  const auto& rows = app_.courses.chapterProgress.peek();
  const auto course = rows.find(courseId);
  if (course == rows.end()) return std::nullopt;
  const auto row = course->second.find(chapterId);
  if (row == course->second.end()) return std::nullopt;
  return row->second.last_position_seconds;
}

}  // namespace kestrova::learning
