/*
 * Binds the page's root component to Root over the given stores.
 */
#include "frontend/app/MakeRoot.h"

#include "frontend/app/Root.h"

namespace kestrova {

std::unique_ptr<Component> makeRoot(AppContext app) {
  return std::make_unique<Root>(app);
}

}  // namespace kestrova
