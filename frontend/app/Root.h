#pragma once

#include <optional>

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The outermost piece of the front end: applies the theme to the document,
// restores the session (a spinner meanwhile), then offers the signed-in or
// the signed-out routes, decided by whether the session store has a user.
class Root : public Component {
 public:
  explicit Root(AppContext app);
  Element render() override;
  void mounted() override;

 private:
  void applyTheme(bool dark);
  Element routed();
  // On the very first start a signed-out student arriving at the entry
  // address sees the introduction slides before the login screen.
  bool offersOnboarding(bool signedIn, const std::string& path);
  void replaceAddress(std::string path);

  AppContext app_;
  std::optional<bool> appliedDark_;
  bool onboardingDecided_ = false;
  bool replacePending_ = false;
  bool wasSignedIn_ = false;
};

}  // namespace kestrova
