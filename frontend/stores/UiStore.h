#pragma once

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Store.h"

namespace kestrova {

// The layout the student left behind, kept under `ui-storage`: the sidebar's
// width and whether the dashboard's right panel is open. Another window's
// layout changes over the same data folder are followed here.
class UiStore : public Store {
 public:
  static constexpr const char* kKey = "ui-storage";
  static constexpr int kMinSidebarWidth = 200;
  static constexpr int kMaxSidebarWidth = 450;

  explicit UiStore(LocalStore& local);

  Field<int> sidebarWidth{this, 260};
  Field<bool> isRightPanelOpen{this, true};
  // The sidebar has no collapsed form; the field stays false and the two
  // collapse actions change nothing.
  Field<bool> isSidebarCollapsed{this, false};

  // Callers clamp the width to the limits above.
  void setSidebarWidth(int width) { sidebarWidth.set(width); }
  void setIsRightPanelOpen(bool open) { isRightPanelOpen.set(open); }
  void toggleSidebar() {}
  void setSidebarCollapsed(bool) {}

 protected:
  void committed() override;

 private:
  void takeStored();

  LocalStore& local_;
  Subscription following_;
};

}  // namespace kestrova
