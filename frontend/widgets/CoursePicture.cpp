/*
 * Shows a course picture in stages: it starts as Loading, the image's load event moves it to Shown
 * and its error event to Failed, which render answers with an icon tile. A new address starts the
 * cycle again.
 */
#include "frontend/widgets/CoursePicture.h"

#include "frontend/backend/Settings.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

std::string placeholderCoursePicture(int width) {
  std::string base = Settings::current().CoursePlaceholderImageUrl;
  // Drops a query already in the address, since a new one is appended below. Without a '?' find
  // gives npos and the whole address stays.
  base = base.substr(0, base.find('?'));
  return base + "?w=" + std::to_string(width) + "&q=80";
}

CoursePicture::CoursePicture(std::string address) : address_(std::move(address)) {}

void CoursePicture::update(std::string address) {
  // The same address keeps its stage, so a picture that has loaded is not marked as loading again.
  if (address == address_) return;
  address_ = std::move(address);
  stage_.set(Stage::Loading);
}

Element CoursePicture::render() {
  auto stage = stage_();
  auto frame = div().cls("course-picture");
  if (stage == Stage::Failed || address_.empty()) {
    return std::move(frame).cls("failed").add(icon(Icon::BookOpen, 40));
  }
  return std::move(frame)
      .cls("loading", stage == Stage::Loading)
      .add(img(address_)
               .key(address_)
               .attr("alt", "")
               .attr("loading", "lazy")
               .on("load", [this](const Event&) { stage_.set(Stage::Shown); })
               .on("error", [this](const Event&) { stage_.set(Stage::Failed); }));
}

}  // namespace kestrova
