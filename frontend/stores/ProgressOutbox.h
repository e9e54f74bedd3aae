#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/runtime/Store.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/Resender.h"
#include "frontend/stores/WatchJournal.h"

namespace kestrova {

class LocalStore;
class SessionStore;
class ConnectivityStore;

// A completion the student set or cleared that the backend has not stored yet.
struct ProgressAction {
  std::string userId, courseId, chapterId;
  bool completed = false;
  bool operator==(const ProgressAction&) const = default;
};

// Progress waiting for the backend: completions and seconds watched. Marking
// a chapter complete (or not) shows at once; the change is kept in the local
// store and sent after those before it, now or, when the backend cannot be
// reached, on the next reconnect or start. A change the backend refuses is
// undone on screen. Watch-time saves wait in their journal the same way and
// follow the completions.
class ProgressOutbox : public Store {
 public:
  static constexpr const char* kKey = "progress-outbox";

  ProgressOutbox(LocalStore& local, SessionStore& session, CourseStore& courses,
                 ConnectivityStore& connectivity);
  ~ProgressOutbox() override;

  // Every kept change, oldest first, of any student who used this computer.
  Field<std::vector<ProgressAction>> queued{this, {}};

  // Shows the change, keeps it and sends it in turn.
  void record(ProgressAction action);
  // Whether the student's chapter has a change not stored yet.
  bool isPending(const std::string& userId, const std::string& chapterId) const;
  // Keeps seconds played and sends them in turn.
  void saveWatch(PendingWatchSave save);
  // The newest position of the chapter among the saves not yet sent.
  std::optional<std::int64_t> keptPosition(const std::string& userId,
                                           const std::string& chapterId) const;
  // Sends the signed-in student's kept changes now.
  void flush();

 private:
  std::vector<ProgressAction> read();
  void write(const std::vector<ProgressAction>& actions);
  void dropFirst(const ProgressAction& action);
  // False when one could not be delivered; it and those after it stay.
  Task<bool> sendAll(std::string userId);
  Task<SaveOutcome> sendCompletions(std::string userId);
  Task<SaveOutcome> sendWatchSaves(std::string userId);

  LocalStore& local_;
  SessionStore& session_;
  CourseStore& courses_;
  WatchJournal journal_;
  Resender resender_;
};

}  // namespace kestrova
