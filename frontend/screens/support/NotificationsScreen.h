#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/backend/Realtime.h"
#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/runtime/Watch.h"
#include "frontend/stores/AppContext.h"
#include "frontend/stores/Audience.h"

namespace kestrova {

// What a notification card does when the student acts on it.
class NotificationCardActions {
 public:
  virtual void open(const std::string& id) = 0;
  virtual void markRead(const std::string& id) = 0;
  virtual void copyCode(const std::string& code) = 0;
  // A picture that cannot be shown is left out rather than drawn broken.
  virtual void pictureFailed(const std::string& id) = 0;

 protected:
  ~NotificationCardActions() = default;
};

// Every notification meant for the student, newest first, as cards: marked
// read one by one or all at once, cleared from the screen, opened to what
// they point to; new ones arrive live.
class NotificationsScreen : public Component, NotificationCardActions {
 public:
  explicit NotificationsScreen(AppContext app);
  Element render() override;
  void mounted() override;
  void unmounted() override;

 private:
  struct Entry {
    Notification row;
    bool read = false;
  };

  Element headerBar();
  Element cards();
  void follow();
  Task<void> load(std::string studentId, CourseIdSet courses);
  void listen();
  void arrived(const RealtimeChange& change);
  Task<bool> markReadAndWait(std::string id);
  // Read on this screen, or marked read anywhere else since it loaded.
  static bool isRead(const Entry& entry, const std::set<std::string>& readIds);
  Task<void> openEntry(std::string id);
  void markAllRead();
  Entry* find(const std::string& id);

  void open(const std::string& id) override;
  void markRead(const std::string& id) override;
  void copyCode(const std::string& code) override;
  void pictureFailed(const std::string& id) override;

  AppContext app_;
  Field<bool> loading_{true};  // from the start: no empty state flashes before the first load
  // Rows are not comparable, so the list is kept outside a Field.
  std::vector<Entry> entries_;
  std::set<std::string> failedPictures_;
  // The student and course set the list was loaded for.
  std::optional<std::pair<std::string, CourseIdSet>> loadedFor_;
  std::unique_ptr<Watch> watch_;
  std::shared_ptr<RealtimeChannel> channel_;
  Scope loads_;
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
