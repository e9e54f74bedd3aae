#pragma once

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The ways to reach the platform's support: chat, mail, telephone, website,
// the office's address and hours.
class HelpScreen : public Component {
 public:
  explicit HelpScreen(AppContext app);
  Element render() override;

 private:
  Element contactCard();
  void openOutside(const std::string& address);

  AppContext app_;
};

}  // namespace kestrova
