#pragma once

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {

// What a route shows until its own screen is built: the screen's header and
// a plain note.
class PlaceholderScreen : public Component {
 public:
  PlaceholderScreen(AppContext app, HeaderOptions header);
  void update(AppContext app, HeaderOptions header);
  Element render() override;

 private:
  AppContext app_;
  HeaderOptions header_;
};

}  // namespace kestrova
