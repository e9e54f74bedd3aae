#pragma once

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// Four slides that introduce the product, then the login screen. Finishing
// (or skipping) records `hasOnboarded` so the slides are not shown again.
class OnboardingScreen : public Component {
 public:
  static constexpr const char* kSeenKey = "hasOnboarded";

  explicit OnboardingScreen(AppContext app);
  Element render() override;

 private:
  void finish();

  AppContext app_;
  Field<int> index_{0};
};

}  // namespace kestrova
