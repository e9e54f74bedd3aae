#pragma once

#include <string>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/PillField.h"
#include "frontend/widgets/ToastSlot.h"

namespace kestrova {

// Creates a student account. The new student counts as signed in at once,
// so the root then shows the dashboard.
class SignUpScreen : public Component {
 public:
  explicit SignUpScreen(AppContext app);
  Element render() override;

 private:
  Element card();
  Task<void> submit();

  AppContext app_;
  Field<std::string> name_;
  Field<std::string> email_;
  Field<std::string> phone_;
  PasswordInput password_;
  PasswordInput confirmation_;
  Field<std::string> role_{"student"};
  ToastSlot toast_;
};

}  // namespace kestrova
