#pragma once

#include <optional>
#include <string>
#include <utility>

#include "frontend/runtime/Component.h"
#include "frontend/screens/account/ProfilePicture.h"
#include "frontend/stores/AppContext.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/IconName.h"

namespace kestrova {

// The form that changes the student's name, phone number, bio and picture.
class EditProfileScreen : public Component {
 public:
  explicit EditProfileScreen(AppContext app);
  Element render() override;

  struct Form {
    std::string name, email, phone, bio, picture;
    bool operator==(const Form&) const = default;
  };

 private:
  // The values shown: what was typed, as long as the profile it was typed
  // over is still the signed-in one; otherwise the profile's own values.
  Form shownForm() const;
  void edit(std::string Form::*field, const std::string& value);
  Element field(const char* caption, Icon icon, Element control);
  Task<void> save();
  Task<void> changePicture(account::ChosenFile file);

  AppContext app_;
  Field<std::optional<std::pair<UserProfile, Form>>> typed_{std::nullopt};
  Field<bool> saving_{false};
  account::ProfilePicture picture_;
};

}  // namespace kestrova
