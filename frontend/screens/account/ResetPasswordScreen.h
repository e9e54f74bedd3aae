#pragma once

#include <string>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/ToastSlot.h"

namespace kestrova {

// Changes the signed-in student's password after confirming the old one,
// then returns to the screen it was opened from.
class ResetPasswordScreen : public Component {
 public:
  explicit ResetPasswordScreen(AppContext app);
  Element render() override;

 private:
  struct Secret {
    Field<std::string> text;
    Field<bool> shown{false};
  };
  Element secretField(Secret& secret, const char* label, const char* placeholder,
                      const char* autocomplete);
  Task<void> submit();

  AppContext app_;
  Secret old_;
  Secret new_;
  Secret confirmation_;
  Field<bool> busy_{false};
  ToastSlot toast_;
};

}  // namespace kestrova
