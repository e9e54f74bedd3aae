#pragma once

#include <string>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/PillField.h"
#include "frontend/widgets/ToastSlot.h"

namespace kestrova {

// Where a password-reset link leads: its recovery session has signed the
// student in, and the new password is chosen here (no old one to confirm).
// Done or skipped, the student goes on to the dashboard.
class SetNewPasswordScreen : public Component {
 public:
  explicit SetNewPasswordScreen(AppContext app);
  Element render() override;

 private:
  Element card();
  Task<void> submit();

  AppContext app_;
  PasswordInput new_;
  PasswordInput confirmation_;
  Field<bool> busy_{false};
  ToastSlot toast_;
};

}  // namespace kestrova
