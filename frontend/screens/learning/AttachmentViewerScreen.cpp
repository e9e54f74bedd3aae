#include "frontend/screens/learning/AttachmentViewerScreen.h"

#include "frontend/runtime/Router.h"
#include "frontend/screens/learning/AttachmentAddress.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova::learning {
namespace {

constexpr const char* kAttachmentSandbox =
    "allow-scripts allow-same-origin allow-forms allow-popups allow-popups-to-escape-sandbox "
    "allow-downloads";

std::string member(const nlohmann::json& state, const char* name) {
  if (!state.is_object()) return {};
  const auto it = state.find(name);
  return it != state.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

AttachmentViewerScreen::AttachmentViewerScreen(AppContext app) : app_(app) {}

Element AttachmentViewerScreen::render() {
  const auto& state = router().current().state;
  const std::string title = member(state, "title");
  const auto address = attachmentDisplayAddress(member(state, "url"), member(state, "type"));
  auto body = div().cls("av-body");
  if (!address) {
    body.add(p().cls("av-invalid").text("Invalid or unsupported attachment URL."));
  } else {
    // The file comes from anywhere: its page may run its own script (the
    // document viewer needs it) and open windows (which go to the desktop's
    // browser), but never move the program's window elsewhere. The sandbox
    // is set before the address so the first load already has it.
    body.add(el("iframe")
                 .cls("av-frame")
                 .attr("sandbox", kAttachmentSandbox)
                 .attr("src", *address)
                 .attr("title", title.empty() ? "Attachment Viewer" : title)
                 .on("load", [this](const Event&) { loading_.set(false); }));
    if (loading_()) {
      body.add(div()
                   .cls("av-veil")
                   .attr("role", "status")
                   .attr("aria-label", "Loading")
                   .add(span().cls("cp-spinner")));
    }
  }
  return div()
      .cls("av-screen")
      .add(component<PageHeader>(app_, HeaderOptions{.title = title.empty() ? "Attachment" : title,
                                                     .showBack = true}),
           std::move(body));
}

}  // namespace kestrova::learning
