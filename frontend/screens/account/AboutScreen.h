#pragma once

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// What the platform is, its version label and who made it.
class AboutScreen : public Component {
 public:
  explicit AboutScreen(AppContext app);
  Element render() override;

 private:
  AppContext app_;
  // The operator's logo lives on its website; offline the bundled one stands in.
  Field<bool> logoFailed_{false};
};

}  // namespace kestrova
