#pragma once

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Store.h"

namespace kestrova {

// The dark-mode flag every screen reads, kept under `theme-storage`. A theme
// another window over the same data folder switches to is followed here.
class ThemeStore : public Store {
 public:
  static constexpr const char* kKey = "theme-storage";

  explicit ThemeStore(LocalStore& local);

  Field<bool> isDarkMode{this, false};

  void toggleTheme() { isDarkMode.set(!isDarkMode.peek()); }
  void setTheme(bool dark) { isDarkMode.set(dark); }

 protected:
  void committed() override;

 private:
  void takeStored();

  LocalStore& local_;
  Subscription following_;
};

}  // namespace kestrova
