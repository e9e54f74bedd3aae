/*
 * Turns field changes into one posted committed() call, skipped once the store is gone.
 */
#include "frontend/runtime/Store.h"

#include "frontend/runtime/Loop.h"

namespace kestrova {

Store::~Store() {
  *alive_ = false;
}

void Store::fieldChanged() {
  if (commitPosted_) return;
  commitPosted_ = true;
  Loop::current().post([this, alive = alive_] {
    if (!*alive) return;
    // Cleared first, so a change made inside committed() posts another commit.
    commitPosted_ = false;
    committed();
  });
}

}  // namespace kestrova
