/*
 * Keeps unsent watch time as a JSON array under one key of the local store. No copy is held in
 * memory: each change reads the whole list with all(), alters it and writes it back. The array's
 * order is the order of arrival, and both add() and latestPosition() depend on it.
 */
#include "frontend/stores/WatchJournal.h"

#include <algorithm>

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/PersistedState.h"

namespace kestrova {
namespace {

nlohmann::json toJson(const PendingWatchSave& s) {
  return {{"id", s.id},
          {"user_id", s.userId},
          {"course_id", s.courseId},
          {"chapter_id", s.chapterId},
          {"seconds", s.seconds},
          {"position", s.position ? nlohmann::json(*s.position) : nlohmann::json(nullptr)},
          {"sent", s.sent}};
}

// An entry lacking an id, student, course, chapter or seconds, or holding one of the wrong type,
// is dropped whole. A position that is not an integer is merely left unset, and a missing `sent`
// reads as false.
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

std::vector<PendingWatchSave> WatchJournal::all() const {
  std::vector<PendingWatchSave> saves;
  auto state = readPersistedState(local_, kKey);
  // operator[] yields null for a missing key, so the array check covers that case too.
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
  // Searches from the back to find the newest save of this student and chapter.
  auto same = std::find_if(saves.rbegin(), saves.rend(), [&](const PendingWatchSave& s) {
    return s.userId == save.userId && s.chapterId == save.chapterId;
  });
  // A save already sent may have arrived: it keeps its seconds and id.
  if (same != saves.rend() && !same->sent) {
    same->seconds += save.seconds;
    // A save without a position must not erase the one already known.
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
    // Later entries overwrite earlier ones, so the newest position wins; saves without one are
    // passed over.
    if (s.userId == userId && s.chapterId == chapterId && s.position) position = s.position;
  }
  return position;
}

}  // namespace kestrova
