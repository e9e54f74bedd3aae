#pragma once

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Store.h"

namespace kestrova {

// The dark-mode flag every screen reads, kept under `theme-storage`. A theme
// another window over the same data folder switches to is followed here.
// Until the student chooses a theme, the desktop's scheme is followed and
// nothing is stored, so a later change of the desktop is followed too.
class ThemeStore : public Store {
 public:
  static constexpr const char* kKey = "theme-storage";

  explicit ThemeStore(LocalStore& local);

  Field<bool> isDarkMode{this, false};

  void toggleTheme() { setTheme(!isDarkMode.peek()); }
  void setTheme(bool dark) {
    chosen_ = true;
    isDarkMode.set(dark);
  }
  // The desktop's scheme, taken while the student has chosen none.
  void followDesktop(bool dark) {
    if (!chosen_) isDarkMode.set(dark);
  }
  bool chosen() const { return chosen_; }

 protected:
  void committed() override;

 private:
  void takeStored();

  LocalStore& local_;
  Subscription following_;
  bool chosen_ = false;
};

}  // namespace kestrova
