/*
 * Queues completion changes and watch saves locally and sends them to the backend through the
 * course store. A completion shows on screen at once, is stored, and is then sent; while it waits,
 * an overlay lays it over progress rows read from the backend. A round sends completions first and
 * watch saves after them, one at a time from the oldest. A failed delivery ends the round with the
 * entry still kept, while a saved or refused entry is removed.
 */
#include "frontend/stores/ProgressOutbox.h"

#include <algorithm>
#include <cstdio>

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/PersistedState.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/SessionStore.h"

namespace kestrova {
namespace {

nlohmann::json toJson(const ProgressAction& a) {
  return {{"user_id", a.userId},
          {"course_id", a.courseId},
          {"chapter_id", a.chapterId},
          {"is_completed", a.completed}};
}

// Gives nothing for an entry with a missing member, a member of the wrong type or an empty id,
// since such a change could not be sent.
std::optional<ProgressAction> fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  try {
    ProgressAction a{j.at("user_id").get<std::string>(), j.at("course_id").get<std::string>(),
                     j.at("chapter_id").get<std::string>(), j.at("is_completed").get<bool>()};
    if (a.userId.empty() || a.courseId.empty() || a.chapterId.empty()) return std::nullopt;
    return a;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Leaves out the completed state on purpose of the comparison: a completion and its later undoing
// concern the same chapter.
bool sameChapter(const ProgressAction& a, const ProgressAction& b) {
  return a.userId == b.userId && a.chapterId == b.chapterId;
}

}  // namespace

ProgressOutbox::ProgressOutbox(LocalStore& local, SessionStore& session, CourseStore& courses,
                               ConnectivityStore& connectivity)
    : local_(local),
      session_(session),
      courses_(courses),
      journal_(local),
      resender_(session, connectivity,
                [this](std::string userId) { return sendAll(std::move(userId)); }) {
  queued.set(read());
  // Progress read from the backend still shows the changes on their way.
  courses_.overlayReadProgress([this](const std::string& courseId, auto& rows) {
    // Actions are applied in the order they were made, so the latest one for a chapter decides: a
    // completion followed by its undoing shows the chapter as not completed.
    for (const auto& action : queued.peek()) {
      if (action.courseId != courseId) continue;
      // The queue may hold changes of other students who used this computer; those must not show
      // in this student's rows.
      const auto& user = session_.user.peek();
      if (!user || user->id != action.userId) continue;
      // An existing row keeps its other values, such as watch time, and only its completion
      // changes. A new row needs its chapter id filled in.
      auto [it, fresh] = rows.try_emplace(action.chapterId);
      if (fresh) it->second.chapter_id = action.chapterId;
      it->second.is_completed = action.completed;
    }
  });
}

ProgressOutbox::~ProgressOutbox() {
  // The overlay captures this object, so the course store must let go of it before the object is
  // destroyed.
  courses_.overlayReadProgress({});
}

// Unreadable entries are left out of the result but stay in the local store until the next write
// replaces the list.
std::vector<ProgressAction> ProgressOutbox::read() {
  std::vector<ProgressAction> actions;
  auto state = readPersistedState(local_, kKey);
  if (!state || !(*state)["queued"].is_array()) return actions;
  for (const auto& item : (*state)["queued"]) {
    if (auto action = fromJson(item)) {
      actions.push_back(std::move(*action));
    } else {
      std::fprintf(stderr, "Dropped an unreadable kept progress change: %s\n", item.dump().c_str());
    }
  }
  return actions;
}

// Stores the list and updates `queued` together, so the two hold the same actions after every
// change.
void ProgressOutbox::write(const std::vector<ProgressAction>& actions) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& a : actions) list.push_back(toJson(a));
  writePersistedState(local_, kKey, {{"queued", std::move(list)}});
  queued.set(actions);
}

void ProgressOutbox::record(ProgressAction action) {
  courses_.showCompletion(action.courseId, action.chapterId, action.completed);
  // The action is appended even if the chapter already has one waiting, so the backend gets the
  // changes in the order they were made.
  auto actions = queued.peek();
  actions.push_back(std::move(action));
  write(actions);
  flush();
}

bool ProgressOutbox::isPending(const std::string& userId, const std::string& chapterId) const {
  const auto& actions = queued();
  return std::any_of(actions.begin(), actions.end(), [&](const ProgressAction& a) {
    return a.userId == userId && a.chapterId == chapterId;
  });
}

// Removes one equal entry, not all: with complete, undo, complete queued, sending the first leaves
// undo, complete, and the final state still arrives.
void ProgressOutbox::dropFirst(const ProgressAction& action) {
  auto actions = queued.peek();
  auto it = std::find(actions.begin(), actions.end(), action);
  if (it != actions.end()) actions.erase(it);
  write(actions);
}

void ProgressOutbox::saveWatch(PendingWatchSave save) {
  journal_.add(std::move(save));
  flush();
}

std::optional<std::int64_t> ProgressOutbox::keptPosition(const std::string& userId,
                                                         const std::string& chapterId) const {
  return journal_.latestPosition(userId, chapterId);
}

void ProgressOutbox::flush() {
  resender_.sendNow();
}

// An undelivered completion ends the round before any watch save is tried. Refusals do not make
// the answer false, as sending them again would not help.
Task<bool> ProgressOutbox::sendAll(std::string userId) {
  const SaveOutcome completions = co_await sendCompletions(userId);
  if (completions == SaveOutcome::Failed) co_return false;
  const SaveOutcome saves = co_await sendWatchSaves(userId);
  co_return saves != SaveOutcome::Failed;
}

Task<SaveOutcome> ProgressOutbox::sendCompletions(std::string userId) {
  for (;;) {
    // Looked up anew on each pass, so a change recorded while another was being sent goes out in
    // the same round.
    const auto& actions = queued.peek();
    auto next = std::find_if(actions.begin(), actions.end(),
                             [&](const ProgressAction& a) { return a.userId == userId; });
    if (next == actions.end()) co_return SaveOutcome::Saved;
    // A copy: the queue changes while the action is on its way.
    const ProgressAction action = *next;  // NOLINT(performance-unnecessary-copy-initialization)
    Task<SaveOutcome> sending =
        action.completed
            ? courses_.markChapterCompleted(action.courseId, action.chapterId, userId)
            : courses_.unmarkChapterCompleted(action.courseId, action.chapterId, userId);
    const SaveOutcome outcome = co_await std::move(sending);
    // The action stays in its place in the queue, so later changes of the chapter cannot overtake
    // it.
    if (outcome == SaveOutcome::Failed) co_return outcome;
    // Must come before the search for a later change below, which would otherwise find this very
    // action and never undo it on screen.
    dropFirst(action);
    if (outcome == SaveOutcome::Refused) {
      // Undone on screen unless a later change of the chapter is still on its way.
      const auto& rest = queued.peek();
      const bool later = std::any_of(rest.begin(), rest.end(), [&](const ProgressAction& a) {
        return sameChapter(a, action);
      });
      // A refused completion goes back to not completed, and a refused undoing back to completed.
      if (!later) courses_.showCompletion(action.courseId, action.chapterId, !action.completed);
    }
  }
}

// A save is marked sent before it goes: sent again after a lost answer it
// keeps its id, and the backend adds its seconds once.
Task<SaveOutcome> ProgressOutbox::sendWatchSaves(std::string userId) {
  for (;;) {
    // A copy of the journal's saves, which keeps `next` valid while the journal changes during the
    // wait.
    const auto saves = journal_.all();
    const auto next = std::find_if(saves.begin(), saves.end(),
                                   [&](const PendingWatchSave& s) { return s.userId == userId; });
    if (next == saves.end()) co_return SaveOutcome::Saved;
    journal_.markSent(next->id);
    const auto outcome = co_await courses_.recordWatchProgress(
        next->courseId, next->chapterId, next->seconds, next->position, next->id);
    if (outcome == SaveOutcome::Failed) co_return outcome;
    // Reached for refused saves as well as saved ones; a refused save left in the journal would be
    // picked again on the next pass without end.
    journal_.remove(next->id);
  }
}

}  // namespace kestrova
