#pragma once

#include <functional>
#include <string>

#include "frontend/runtime/Component.h"

namespace kestrova {

struct AvatarProps {
  std::string picture{};  // may be empty
  std::string name{};
  int size = 40;
};

// The initials picture drawn for `name` by the avatar service.
std::string initialsPictureAddress(const std::string& name);

// A round profile picture. Without a picture, or when it fails to load, the
// initials picture stands in; until a picture has loaded a grey pulsing
// circle holds its place.
class Avatar : public Component {
 public:
  explicit Avatar(AvatarProps props);
  void update(AvatarProps props);
  Element render() override;

 private:
  enum class Stage { Picture, Initials, Letters };
  Stage firstStage() const;

  AvatarProps props_;
  Field<Stage> stage_;
  Field<bool> loaded_{false};
};

// The round button with the student's picture that opens their profile. The
// picture is not the button's name: a hidden "Profile" is.
Element profileButton(AvatarProps avatar, std::function<void()> open);

}  // namespace kestrova
