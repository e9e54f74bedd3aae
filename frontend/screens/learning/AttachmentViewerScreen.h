#pragma once

#include "frontend/runtime/Component.h"
#include "frontend/stores/AppContext.h"

namespace kestrova::learning {

// One attachment shown inside the program: a PDF, an office document (through
// the document viewer service), a picture or any file the web view displays.
// Opened with the attachment's `url`, `title` and `type` as route state.
class AttachmentViewerScreen : public Component {
 public:
  explicit AttachmentViewerScreen(AppContext app);
  Element render() override;

 private:
  AppContext app_;
  Field<bool> loading_{true};
};

}  // namespace kestrova::learning
