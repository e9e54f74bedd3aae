#pragma once

#include <string>

#include "frontend/runtime/Component.h"
#include "frontend/runtime/Router.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/PillField.h"
#include "frontend/widgets/ToastSlot.h"

namespace kestrova {

// Sign in with e-mail and password, or ask for a one-time sign-in link. A
// successful sign-in does not navigate: the root switches to the signed-in
// routes as soon as the session store has a user.
class LoginScreen : public Component {
 public:
  // A navigation state member whose text the screen shows on its toast when
  // it opens or is navigated to: why a mailed link did not sign in.
  static constexpr const char* kNoticeKey = "notice";

  explicit LoginScreen(AppContext app);
  Element render() override;
  void mounted() override;
  void unmounted() override;

 private:
  void showNotice(const HistoryEntry& entry);
  Element card();
  Element modeSwitch();
  Task<void> submit();

  AppContext app_;
  Field<std::string> email_;
  PasswordInput password_;
  Field<bool> linkMode_{false};
  Field<bool> busy_{false};
  ToastSlot toast_;
  Router::ListenerId noticeListener_ = 0;
};

}  // namespace kestrova
