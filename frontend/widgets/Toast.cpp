/*
 * Runs a banner through two timers: start() arms the first, which calls slideAway() when the
 * display time is over, and the close button calls the same method early. slideAway() then arms
 * the second, which tells the owner through onHide that the banner is gone.
 */
#include "frontend/widgets/Toast.h"

#include <chrono>

#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

constexpr auto kSlide = std::chrono::milliseconds(300);

Element typeIcon(const std::string& type) {
  if (type == "success") return icon(Icon::CircleCheck, 22);
  if (type == "error") return icon(Icon::CircleAlert, 22);
  if (type == "info") return icon(Icon::Info, 22);
  return nothing();
}

}  // namespace

Toast::Toast(ToastProps props) : props_(std::move(props)) {}

void Toast::mounted() {
  if (props_.visible) start();
}

void Toast::update(ToastProps props) {
  // Compared before props_ is overwritten. A redraw with raised still 3 leaves the timers alone; a
  // change to 4 restarts them.
  bool restart = props.visible && (!props_.visible || props.raised != props_.raised);
  props_ = std::move(props);
  if (restart) start();
}

void Toast::start() {
  cancelTimer(hideTimer_);
  // A pending end of the previous slide would otherwise hide the new message.
  cancelTimer(doneTimer_);
  leaving_.set(false);
  hideTimer_ = after(std::chrono::milliseconds(props_.duration), [this] { slideAway(); });
}

void Toast::slideAway() {
  cancelTimer(hideTimer_);
  // A second click during the slide must not postpone onHide.
  if (leaving_.peek()) return;
  leaving_.set(true);
  doneTimer_ = after(kSlide, [this] {
    if (props_.onHide) props_.onHide();
  });
}

Element Toast::render() {
  if (!props_.visible) return nothing();
  const auto& type = props_.type;
  bool known = type == "success" || type == "error" || type == "info";
  return div()
      .cls("toast")
      .cls("toast-" + type, known)
      .cls("leaving", leaving_())
      .attr("role", type == "error" ? "alert" : "status")
      .add(typeIcon(type), span().cls("toast-message").text(props_.message),
           button()
               .cls("toast-close")
               .attr("aria-label", "Close")
               .onClick([this] { slideAway(); })
               .add(icon(Icon::X, 18)));
}

}  // namespace kestrova
