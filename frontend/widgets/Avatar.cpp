/*
 * Shows a profile picture with two fallbacks, held as a stage: the given picture, then the
 * initials service's picture, then plain letters. render() draws the current stage, and the
 * image's own load and error events move the state on. update() starts again from firstStage()
 * when the picture or the name changes.
 */
#include "frontend/widgets/Avatar.h"

#include <cctype>

#include "frontend/backend/SearchParams.h"
#include "frontend/backend/Settings.h"

namespace kestrova {
namespace {

// One or two capitals from the name's words, for when no picture loads at all
// (the initials service is out of reach too).
std::string letters(const std::string& name) {
  std::string out;
  bool wordStart = true;
  for (char c : name) {
    bool blank = c == ' ' || c == '\t';
    // "mary ann lee" gives "MA". Bytes outside ASCII are skipped, as toupper on part of a UTF-8
    // character would not give a letter; a word starting with one adds nothing, and a name without
    // any usable initial gives "U".
    if (wordStart && !blank && out.size() < 2 && static_cast<unsigned char>(c) < 0x80) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    wordStart = blank;
  }
  return out.empty() ? "U" : out;
}

}  // namespace

std::string initialsPictureAddress(const std::string& name) {
  return Settings::current().AvatarServiceUrl +
         "7.x/initials/svg?seed=" + formEncode(name.empty() ? "User" : name);
}

Avatar::Avatar(AvatarProps props) : props_(std::move(props)), stage_(firstStage()) {}

Avatar::Stage Avatar::firstStage() const {
  return props_.picture.empty() ? Stage::Initials : Stage::Picture;
}

void Avatar::update(AvatarProps props) {
  // A new size alone keeps the stage and the loaded flag, so a picture already shown does not fall
  // back to the pulsing circle.
  bool changed = props.picture != props_.picture || props.name != props_.name;
  props_ = std::move(props);
  if (changed) {
    stage_.set(firstStage());
    loaded_.set(false);
  }
}

Element Avatar::render() {
  const auto px = std::to_string(props_.size) + "px";
  auto frame = span().cls("avatar").style("width", px).style("height", px);
  auto stage = stage_();
  if (stage == Stage::Letters) {
    // Two fifths of the size in whole pixels: 40 gives 16.
    return std::move(frame)
        .cls("avatar-letters")
        .style("font-size", std::to_string(props_.size * 2 / 5) + "px")
        .text(letters(props_.name));
  }
  bool loaded = loaded_();
  const auto address =
      stage == Stage::Picture ? props_.picture : initialsPictureAddress(props_.name);
  return std::move(frame)
      .cls("pending", !loaded)
      .add(loaded ? nothing() : span().cls("avatar-pulse"),
           img(address)
               .key(address)
               .attr("alt", props_.name.empty() ? "User" : props_.name)
               .on("load", [this](const Event&) { loaded_.set(true); })
               .on("error", [this](const Event&) {
                 // The next stage's picture has not loaded yet, so the circle returns. A failed
                 // picture leads to the initials and failed initials to the letters, which need no
                 // network and so end the chain.
                 loaded_.set(false);
                 stage_.set(stage_.peek() == Stage::Picture ? Stage::Initials : Stage::Letters);
               }));
}

Element profileButton(AvatarProps avatar, std::function<void()> open) {
  return button()
      .cls("ph-avatar")
      .onClick(std::move(open))
      .add(span().cls("sr-only").text("Profile"),
           span().attr("aria-hidden", "true").add(component<Avatar>(std::move(avatar))));
}

}  // namespace kestrova
