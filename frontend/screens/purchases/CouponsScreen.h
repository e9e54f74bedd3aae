#pragma once

#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Subscription.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// Every active coupon, soonest to expire first, as tickets whose code the
// student copies. Read afresh each time the screen opens; it writes nothing.
class CouponsScreen : public Component {
 public:
  explicit CouponsScreen(AppContext app);
  void mounted() override;
  Element render() override;

 private:
  Task<void> load();
  Task<void> copy(std::string code);

  AppContext app_;
  Field<bool> loading_{true};
  // Records do not compare, so the list is kept outside a Field.
  std::vector<Offer> offers_;
  // Asks for what the screen shows again when the backend is back after being offline.
  Subscription reconnected_;
};

}  // namespace kestrova
