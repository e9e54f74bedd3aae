#pragma once

#include <functional>
#include <string>

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Store.h"
#include "frontend/runtime/Task.h"
#include "frontend/stores/Audience.h"

namespace kestrova {

// The signed-in student's count of unread notifications, shown on the bells.
class NotificationStore : public Store {
 public:
  explicit NotificationStore(BackendClient& backend);

  Field<int> unreadCount{this, 0};

  // Recounts from every notification and the student's read marks. A failed
  // read is written to the console and leaves the count as it was.
  Task<void> fetchUnreadCount(std::string userId, CourseIdSet courses);

  // Opens a channel of its own that recounts on every change of the
  // notifications or of the student's read marks; the returned operation
  // closes it.
  std::function<void()> subscribeToUnreadCount(std::string userId, CourseIdSet courses);

  void reset() { unreadCount.set(0); }

 private:
  BackendClient& backend_;
  // Recounts started by change events; overlapping ones each set the count
  // when they finish, so the last to finish wins.
  Scope recounts_;
};

// A channel-name suffix of up to 7 characters of [0-9a-z], the base-36
// digits of a random fraction.
std::string randomChannelSuffix();

// The text shown on a bell's badge; empty when there is nothing to show.
std::string unreadBadgeText(int count);

}  // namespace kestrova
