#pragma once

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The signed-in frame: a resizable sidebar with the navigation groups, the
// dark-mode switch and sign-out, and beside it the routed screen. Moving
// between routes inside the frame keeps it and replaces only the screen.
class SidebarFrame : public Component {
 public:
  SidebarFrame(AppContext app, Element screen);
  void update(AppContext app, Element screen);
  Element render() override;

 private:
  Element sidebar();
  Element navigation();
  Element resizeHandle();
  // Shown while requests get no answer; goes by itself when one does.
  Element offlineIndicator();
  Element searchShortcut();
  // Signing out with downloaded lessons on this computer first asks whether
  // to keep them for the next sign-in or delete them.
  void requestSignOut();
  Element signOutQuestion();
  void signOut(bool deleteDownloads);

  AppContext app_;
  Element screen_;
  Field<bool> logoFailed_{false};
  Field<bool> askingSignOut_{false};
  // Where a drag of the resize handle started.
  bool dragging_ = false;
  double dragStartX_ = 0;
  int dragStartWidth_ = 0;
};

// The sidebar width for a drag that started at `startWidth` and moved by
// `distance` pixels, kept within the sidebar's limits.
int draggedSidebarWidth(int startWidth, double distance);

}  // namespace kestrova
