#pragma once

#include <string>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/PillField.h"
#include "frontend/widgets/ToastSlot.h"

namespace kestrova {

// Changes the signed-in student's password after confirming the old one,
// then returns to the screen it was opened from.
class ResetPasswordScreen : public Component {
 public:
  explicit ResetPasswordScreen(AppContext app);
  Element render() override;

 private:
  Element labelled(PasswordInput& input, const char* label, const char* placeholder,
                   const char* autocomplete);
  Task<void> submit();

  AppContext app_;
  PasswordInput old_;
  PasswordInput new_;
  PasswordInput confirmation_;
  Field<bool> busy_{false};
  ToastSlot toast_;
};

}  // namespace kestrova
