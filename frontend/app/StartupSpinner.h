#pragma once

#include "frontend/runtime/Component.h"

namespace kestrova {

// What the window shows while the session is being restored: a turning ring
// centred on the whole window (styled by .startup and .spinner in index.css).
Element startupSpinner();

// A root that shows only the start-up spinner.
class StartupSpinner final : public Component {
 public:
  Element render() override { return startupSpinner(); }
};

}  // namespace kestrova
