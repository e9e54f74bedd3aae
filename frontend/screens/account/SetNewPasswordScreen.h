#pragma once

#include <string>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/PillField.h"
#include "frontend/widgets/ToastSlot.h"

namespace kestrova {

// Where a password-reset link leads: its recovery session has signed the
// student in, and the new password is chosen here (no old one to confirm).
// Done or skipped, the student goes on to the dashboard. Reached any other
// way (an address typed or restored, no recovery session), it sends the
// student to the dashboard at once: a new password otherwise needs the old.
class SetNewPasswordScreen : public Component {
 public:
  explicit SetNewPasswordScreen(AppContext app);
  void mounted() override;
  Element render() override;

 private:
  Element card();
  Task<void> submit();
  void leave();

  AppContext app_;
  PasswordInput new_;
  PasswordInput confirmation_;
  Field<bool> busy_{false};
  ToastSlot toast_;
};

}  // namespace kestrova
