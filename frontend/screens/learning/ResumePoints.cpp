/*
 * Keeps each student's place in their courses as one JSON document under a single key, nested by
 * user id and then by course id. A write reads the whole document, changes one course record and
 * stores everything again; the two lookups go through the same nested path. Data of the wrong
 * shape counts as absent when reading and is replaced by an empty object when writing.
 */
#include "frontend/screens/learning/ResumePoints.h"

#include <nlohmann/json.hpp>

#include "frontend/runtime/PersistedState.h"

namespace kestrova::learning {
namespace {

using nlohmann::json;

// The prefix keeps a lesson and a chapter with equal ids apart: id "7" becomes "lesson:7" or
// "chapter:7".
std::string keyOf(const ResumeItem& item) {
  return item.lessonId ? "lesson:" + *item.lessonId : "chapter:" + item.chapterId;
}

// The course's record of one student: {"chapter", "lesson"?, "at": {item key: second}}.
const json* courseRecord(const std::optional<json>& state, const std::string& userId,
                         const std::string& courseId) {
  // The returned pointer leads into `state`, so the caller must keep that object alive while using
  // it.
  if (!state || !state->is_object()) return nullptr;
  const auto user = state->find(userId);
  if (user == state->end() || !user->is_object()) return nullptr;
  const auto course = user->find(courseId);
  if (course == user->end() || !course->is_object()) return nullptr;
  return &*course;
}

}  // namespace

void ResumePoints::played(const std::string& userId, const std::string& courseId,
                          const ResumeItem& item, std::int64_t position) {
  json state = readPersistedState(local_, kKey).value_or(json::object());
  // Access by string key throws on an array or a number, so each level is made an object before
  // the next is entered.
  if (!state.is_object()) state = json::object();
  json& user = state[userId];
  if (!user.is_object()) user = json::object();
  json& course = user[courseId];
  if (!course.is_object()) course = json::object();
  course["chapter"] = item.chapterId;
  // Null is stored for a chapter's own video; otherwise the lesson of an earlier call would stay
  // and lastItem() would return it.
  course["lesson"] = item.lessonId ? json(*item.lessonId) : json(nullptr);
  if (!course["at"].is_object()) course["at"] = json::object();
  course["at"][keyOf(item)] = position;
  writePersistedState(local_, kKey, state);
}

std::optional<ResumeItem> ResumePoints::lastItem(const std::string& userId,
                                                 const std::string& courseId) const {
  const auto state = readPersistedState(local_, kKey);
  const json* course = courseRecord(state, userId, courseId);
  if (!course || !course->contains("chapter") || !(*course)["chapter"].is_string()) {
    return std::nullopt;
  }
  ResumeItem item{(*course)["chapter"].get<std::string>(), std::nullopt};
  if (course->contains("lesson") && (*course)["lesson"].is_string()) {
    item.lessonId = (*course)["lesson"].get<std::string>();
  }
  return item;
}

std::optional<std::int64_t> ResumePoints::position(const std::string& userId,
                                                   const std::string& courseId,
                                                   const ResumeItem& item) const {
  const auto state = readPersistedState(local_, kKey);
  const json* course = courseRecord(state, userId, courseId);
  if (!course || !course->contains("at") || !(*course)["at"].is_object()) return std::nullopt;
  const auto& at = (*course)["at"];
  const auto found = at.find(keyOf(item));
  // A stored fraction or text gives no position, just like a missing key.
  if (found == at.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

}  // namespace kestrova::learning
