#pragma once

#include "frontend/runtime/Component.h"
#include "frontend/screens/account/ProfilePicture.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The signed-in student's picture, name and e-mail, with the rows that lead
// to the account and information screens. The picture can be replaced here.
class ProfileScreen : public Component {
 public:
  explicit ProfileScreen(AppContext app);
  Element render() override;

 private:
  Element card();
  Element groups();
  Task<void> changePicture(account::ChosenFile file);

  AppContext app_;
  account::ProfilePicture picture_;
};

}  // namespace kestrova
