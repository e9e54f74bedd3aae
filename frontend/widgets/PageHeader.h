#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

struct HeaderOptions {
  std::string title{};
  std::string subtitle{};
  bool showBack = false;
  // What the back button does; without it, one history entry back.
  std::function<void()> onBack{};
  bool showProfile = true;
  bool showNotification = true;
  bool showStreak = true;
  bool showLogo = false;
  // A control of the screen's own, first in the right-hand group.
  Element rightComponent{};
  std::string titleImage{};
};

// The bar at the top of most screens: back button, logo and title at the
// left; the screen's control, streak, theme switch, bell with the recent
// notifications and the student's picture at the right.
class PageHeader : public Component {
 public:
  PageHeader(AppContext app, HeaderOptions options);
  void update(AppContext app, HeaderOptions options);
  Element render() override;

 private:
  Element leftGroup();
  Element rightGroup();
  Element bell();
  Element recentPanel();
  void togglePanel();
  Task<void> loadRecent(std::string studentId);

  AppContext app_;
  HeaderOptions options_;
  Field<bool> panelOpen_{false};
  // Rows are not comparable, so the list is kept outside a Field.
  std::vector<Notification> recent_;
};

}  // namespace kestrova
