#pragma once

#include <functional>
#include <string>

#include "frontend/runtime/Component.h"

namespace kestrova::downloads {
class DownloadStore;
}

namespace kestrova::learning {

struct LessonDownloadProps {
  downloads::DownloadStore* store = nullptr;
  std::string key;        // the item's download
  bool mayStart = false;  // the student may watch the item, so may keep it
  std::function<void()> onStart;
};

// The bar under the video that keeps the item for offline viewing: a
// download button, then the progress (percentage, size, speed) with a
// cancel action, then what is kept on disk with a delete action. Drawn from
// the store's fields alone, so progress redraws this bar and nothing else.
class LessonDownload : public Component {
 public:
  explicit LessonDownload(LessonDownloadProps props) : props_(std::move(props)) {}
  void update(LessonDownloadProps props) { props_ = std::move(props); }
  Element render() override;

 private:
  LessonDownloadProps props_;
};

}  // namespace kestrova::learning
