#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frontend/backend/Realtime.h"
#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Watch.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// Lives beside the signed-in routes for as long as one student is signed in
// (the root mounts one per student): keeps the unread count current from
// sign-in on, loads the student's courses when the store has none, and
// shows each notification published for the student in a pop-up over
// whatever screen is open. Leaving resets the count and closes its channels.
class NotificationPopupManager : public Component {
 public:
  explicit NotificationPopupManager(AppContext app);
  Element render() override;
  void mounted() override;
  void unmounted() override;

 private:
  void arrived(const RealtimeChange& change);
  void close();
  void follow();
  Task<void> markRead(std::string notificationId);

  AppContext app_;
  std::string studentId_;
  // Rows are not comparable, so the shown one is kept outside a Field.
  std::optional<Notification> shown_;
  std::string lastShownId_;
  std::shared_ptr<RealtimeChannel> channel_;
  std::unique_ptr<Watch> courseWatch_;
};

}  // namespace kestrova
