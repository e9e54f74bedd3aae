/*
 * Shows a course picture and, once its error event has fired, a labelled panel in its place until
 * update brings a different address.
 */
#include "frontend/screens/catalog/HeroPicture.h"

#include "frontend/widgets/Icon.h"

namespace kestrova {

HeroPicture::HeroPicture(std::string address, std::string title)
    : address_(std::move(address)), title_(std::move(title)) {}

void HeroPicture::update(std::string address, std::string title) {
  // Must run before address_ is overwritten. A changed title alone leaves a failed picture on its
  // fallback.
  if (address != address_) failed_.set(false);
  address_ = std::move(address);
  title_ = std::move(title);
}

Element HeroPicture::render() {
  const std::string name = title_.empty() ? "Course picture" : title_;
  if (failed_()) {
    return div()
        .cls("cd-picture-img cd-picture-fallback")
        .attr("role", "img")
        .attr("aria-label", name)
        .add(icon(Icon::BookOpen, 44));
  }
  return img(address_)
      .key(address_)
      .cls("cd-picture-img")
      .attr("alt", name)
      .on("error", [this](const Event&) { failed_.set(true); });
}

}  // namespace kestrova
