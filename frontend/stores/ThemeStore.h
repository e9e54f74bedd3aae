#pragma once

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Store.h"

namespace kestrova {

// The dark-mode flag every screen reads, kept under `theme-storage`.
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
  LocalStore& local_;
};

}  // namespace kestrova
