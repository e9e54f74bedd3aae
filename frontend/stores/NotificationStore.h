#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Store.h"
#include "frontend/stores/Audience.h"

namespace kestrova {

// The signed-in student's count of unread notifications, shown on the bells.
class NotificationStore : public Store {
 public:
  explicit NotificationStore(BackendClient& backend);
  ~NotificationStore() override;

  Field<int> unreadCount{this, 0};
  // The notifications the student has marked read, as far as this program
  // knows: every view that shows a read state observes it, so a mark made in
  // one (the pop-up's Close) shows in the others at once. It only grows while
  // the student stays signed in.
  Field<std::set<std::string>> readIds{this, {}};

  // Recounts from every notification and the student's read marks. A failed
  // read is written to the console and leaves the count as it was.
  Task<void> fetchUnreadCount(std::string userId, CourseIdSet courses);

  // Stores read marks for the student in one request. A mark already stored
  // stays as it is, so marking a notification twice, or one another view has
  // just marked, is harmless. On success the ids join readIds and the count
  // is taken again.
  Task<Result<void>> markRead(std::string userId, std::vector<std::string> ids,
                              CourseIdSet courses);

  // Opens a channel of its own that recounts on every change of the
  // notifications or of the student's read marks, and after the channel was
  // joined again following a lost connection (changes made meanwhile were
  // never delivered); the returned operation closes it.
  std::function<void()> subscribeToUnreadCount(std::string userId, CourseIdSet courses);

  // Keeps the count current for this student and course set: recounts and
  // opens the store's one recount channel, closing the previous one first.
  // For the student and set it already follows it does nothing, so every view
  // that shows the count (the pop-up manager from sign-in on, the dashboard)
  // may call it whenever it loads the student's courses.
  void keepCurrent(std::string userId, CourseIdSet courses);

  // Sets the count to 0, forgets the read marks and closes the channel
  // keepCurrent opened.
  void reset();

 private:
  BackendClient& backend_;
  // Recounts started by change events; overlapping ones each set the count
  // when they finish, so the last to finish wins.
  Scope recounts_;
  struct Followed {
    std::string userId;
    CourseIdSet courses;
    std::function<void()> close;
  };
  std::optional<Followed> followed_;
};

// A channel-name suffix of up to 7 characters of [0-9a-z], the base-36
// digits of a random fraction.
std::string randomChannelSuffix();

// The text shown on a bell's badge; empty when there is nothing to show.
std::string unreadBadgeText(int count);

}  // namespace kestrova
