#pragma once

#include <memory>

#include "frontend/runtime/Component.h"
#include "frontend/runtime/Watch.h"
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
  Task<void> start();
  // Moves the address to where the drawn screen says it is: the dashboard
  // for a signed-in student at an unlisted address, the login screen after a
  // sign-out made elsewhere.
  void followAddress();
  Element routed();

  AppContext app_;
  std::unique_ptr<Watch> theme_;
  std::unique_ptr<Watch> address_;
  bool wasSignedIn_ = false;
};

}  // namespace kestrova
