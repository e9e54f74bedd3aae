#pragma once

#include <optional>
#include <set>
#include <string>

#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// The pop-up over the sidebar frame that presents the newest active offer
// with its coupon code. Each time the frame opens it looks for the newest
// offer and shows it unless it was already shown during this run of the
// program (sign-out does not forget; a restart does).
class OfferBanner : public Component {
 public:
  explicit OfferBanner(AppContext app);
  void mounted() override;
  Element render() override;

  // The ids of the offers shown so far in this run.
  static std::set<std::string>& shownOffers();

 private:
  Task<void> check();
  Task<void> copyCode();

  AppContext app_;
  Field<std::optional<Offer>> offer_{std::nullopt};  // shown while set
  Field<bool> copied_{false};
  Field<bool> pictureFailed_{false};
};

}  // namespace kestrova
