#include "frontend/screens/learning/WatchProgress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/PersistedState.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/SessionStore.h"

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

nlohmann::json toJson(const PendingWatchSave& s) {
  return {{"id", s.id},
          {"user_id", s.userId},
          {"course_id", s.courseId},
          {"chapter_id", s.chapterId},
          {"seconds", s.seconds},
          {"position", s.position ? nlohmann::json(*s.position) : nlohmann::json(nullptr)},
          {"sent", s.sent}};
}

std::optional<PendingWatchSave> fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  PendingWatchSave s;
  try {
    s.id = j.at("id").get<std::string>();
    s.userId = j.at("user_id").get<std::string>();
    s.courseId = j.at("course_id").get<std::string>();
    s.chapterId = j.at("chapter_id").get<std::string>();
    s.seconds = j.at("seconds").get<std::int64_t>();
    if (j.contains("position") && j["position"].is_number_integer()) {
      s.position = j["position"].get<std::int64_t>();
    }
    s.sent = j.value("sent", false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return s;
}

}  // namespace

void PlayMeter::time(double position, Loop::Clock::time_point at) {
  position_ = position;
  if (last_) {
    const double advance = position - last_->first;
    const double elapsed = std::chrono::duration<double>(at - last_->second).count();
    if (advance > 0 && advance <= elapsed + kJitter) unsaved_ += std::min(advance, elapsed);
  }
  last_ = {position, at};
}

std::int64_t PlayMeter::takeWholeSeconds() {
  const double whole = std::floor(unsaved_);
  unsaved_ -= whole;
  return static_cast<std::int64_t>(whole);
}

std::vector<PendingWatchSave> WatchJournal::all() const {
  std::vector<PendingWatchSave> saves;
  auto state = readPersistedState(local_, kKey);
  if (!state || !(*state)["pending"].is_array()) return saves;
  for (const auto& item : (*state)["pending"]) {
    if (auto save = fromJson(item)) saves.push_back(std::move(*save));
  }
  return saves;
}

void WatchJournal::write(const std::vector<PendingWatchSave>& saves) {
  nlohmann::json pending = nlohmann::json::array();
  for (const auto& s : saves) pending.push_back(toJson(s));
  writePersistedState(local_, kKey, {{"pending", std::move(pending)}});
}

void WatchJournal::add(PendingWatchSave save) {
  auto saves = all();
  auto same = std::find_if(saves.rbegin(), saves.rend(), [&](const PendingWatchSave& s) {
    return s.userId == save.userId && s.chapterId == save.chapterId;
  });
  // A save already sent may have arrived: it keeps its seconds and id.
  if (same != saves.rend() && !same->sent) {
    same->seconds += save.seconds;
    if (save.position) same->position = save.position;
  } else {
    saves.push_back(std::move(save));
  }
  write(saves);
}

void WatchJournal::markSent(const std::string& id) {
  auto saves = all();
  for (auto& s : saves) {
    if (s.id == id) s.sent = true;
  }
  write(saves);
}

void WatchJournal::remove(const std::string& id) {
  auto saves = all();
  std::erase_if(saves, [&](const PendingWatchSave& s) { return s.id == id; });
  write(saves);
}

std::optional<std::int64_t> WatchJournal::latestPosition(const std::string& userId,
                                                         const std::string& chapterId) const {
  std::optional<std::int64_t> position;
  for (const auto& s : all()) {
    if (s.userId == userId && s.chapterId == chapterId && s.position) position = s.position;
  }
  return position;
}

WatchProgress::WatchProgress(AppContext app, Scope& scope)
    : app_(app), scope_(scope), journal_(app.local) {}

void WatchProgress::start(std::optional<WatchTarget> target) {
  if (target_ == target) return;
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
  if (seconds == 0 && !position) return;
  journal_.add({newSaveId(), target_->userId, target_->courseId, target_->chapterId, seconds,
                position, false});
  flush(target_->userId);
}

void WatchProgress::flush(const std::string& userId) {
  // A sender already on its way picks up what was added meanwhile.
  if (!sending_) scope_.spawn(sendAll(userId));
}

Task<void> WatchProgress::sendAll(std::string userId) {
  sending_ = true;
  for (;;) {
    const auto saves = journal_.all();
    const auto next = std::find_if(saves.begin(), saves.end(),
                                   [&](const PendingWatchSave& s) { return s.userId == userId; });
    if (next == saves.end()) break;
    journal_.markSent(next->id);
    const auto outcome = co_await app_.courses.recordWatchProgress(
        next->courseId, next->chapterId, next->seconds, next->position, next->id);
    if (outcome == WatchSaveOutcome::Failed) break;  // kept for the next time the player opens
    journal_.remove(next->id);
  }
  sending_ = false;
}

std::optional<std::int64_t> WatchProgress::savedPosition(const std::string& userId,
                                                         const std::string& courseId,
                                                         const std::string& chapterId) const {
  if (auto kept = journal_.latestPosition(userId, chapterId)) return kept;
  const auto& rows = app_.courses.chapterProgress.peek();
  const auto course = rows.find(courseId);
  if (course == rows.end()) return std::nullopt;
  const auto row = course->second.find(chapterId);
  if (row == course->second.end()) return std::nullopt;
  return row->second.last_position_seconds;
}

}  // namespace kestrova::learning
