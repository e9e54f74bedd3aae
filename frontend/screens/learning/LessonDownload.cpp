/*
 * Draws the offline bar for one item from the store's record under that item's key. The render
 * first deals with a missing or failed download, then picks one layout for each remaining state.
 * Clicks go two ways: cancel and delete remove the record from the store, while download and
 * resume only call the owner's start callback. Percentages, sizes and speed come from the store's
 * separate progress map, looked up only while a download runs.
 */
#include "frontend/screens/learning/LessonDownload.h"

#include <cmath>

#include "frontend/downloads/ByteSize.h"
#include "frontend/downloads/DownloadStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova::learning {

using downloads::byteSize;
using downloads::DownloadState;

namespace {

// "42% · 12.3 MB of 30.1 MB · 2.10 MB/s"; without a known total, no "of".
std::string progressText(double fraction, std::uint64_t bytes, std::uint64_t total,
                         double bytesPerSecond) {
  // Rounds down, so 0.999 still reads 99% and 100% appears only once the fraction reaches 1.
  const int percent = static_cast<int>(std::floor(fraction * 100));
  std::string text = std::to_string(percent) + "% · " + byteSize(bytes);
  if (total) text += " of " + byteSize(total);
  // A speed of zero drops the last part instead of showing a zero rate.
  if (bytesPerSecond > 0) {
    text += " · " + byteSize(static_cast<std::uint64_t>(bytesPerSecond)) + "/s";
  }
  return text;
}

}  // namespace

Element LessonDownload::render() {
  auto* store = props_.store;
  if (!store) return nothing();
  const auto& all = store->downloads();
  const auto found = all.find(props_.key);
  auto bar = el("section").cls("cp-dl").attr("aria-label", "Offline viewing");
  auto action = [](Icon which, std::string label, std::function<void()> fn) {
    return button()
        .cls("cp-dl-action")
        .onClick(std::move(fn))
        .add(icon(which, 16), span().text(std::move(label)));
  };
  // The click runs long after this render has returned, so the store pointer and the key are
  // copied into the handler; only the building of the button uses references.
  auto cancel = [&](const char* label) {
    return action(Icon::X, label, [store, key = props_.key] { store->remove(key); });
  };
  // A failed download is offered again just like one never started, with its message added below
  // the button.
  if (found == all.end() || found->second.state == DownloadState::Failed) {
    // Without permission to start, the bar disappears altogether, the failure message included.
    if (!props_.mayStart) return nothing();
    bar.add(action(Icon::Download, "Download for offline viewing", [this] {
      if (props_.onStart) props_.onStart();
    }));
    if (found != all.end()) {
      bar.add(p().cls("cp-dl-message error").attr("role", "alert").text(found->second.message));
    }
    return bar;
  }
  const auto& d = found->second;
  switch (d.state) {
    case DownloadState::Queued:
      bar.add(span().cls("cp-dl-status").attr("role", "status").text("Waiting to download…"),
              cancel("Cancel"));
      break;
    case DownloadState::Downloading: {
      // This is the progress map and hides the outer `all`, which holds the download records.
      const auto& all = store->progress();
      const auto at = all.find(props_.key);
      // A running download may have no progress entry yet; a default one is drawn then.
      const auto shown = at == all.end() ? downloads::DownloadProgress{} : at->second;
      const int percent = static_cast<int>(std::floor(shown.fraction * 100));
      bar.add(
          div()
              .cls("cp-dl-progress")
              .add(div()
                       .cls("cp-dl-track")
                       .attr("role", "progressbar")
                       .attr("aria-label", "Download progress")
                       .attr("aria-valuemin", "0")
                       .attr("aria-valuemax", "100")
                       .attr("aria-valuenow", std::to_string(percent))
                       .add(div().cls("cp-dl-fill").style("width", std::to_string(percent) + "%")),
                   span()
                       .cls("cp-dl-figures")
                       .text(progressText(shown.fraction, shown.bytes, shown.total,
                                          shown.bytesPerSecond))),
          cancel("Cancel"));
      break;
    }
    case DownloadState::Paused:
      bar.add(p().cls("cp-dl-message")
                  .attr("role", "status")
                  .text(d.message.empty() ? "Download paused." : d.message));
      // Resuming needs the same permission and the same callback as a first start, but cancelling
      // stays possible without it.
      if (props_.mayStart) {
        bar.add(action(Icon::RotateCw, "Resume", [this] {
          if (props_.onStart) props_.onStart();
        }));
      }
      bar.add(cancel("Cancel"));
      break;
    case DownloadState::Complete:
      // An expired download keeps its delete button, so its record can still be removed.
      bar.add(span()
                  .cls("cp-dl-status done")
                  .add(icon(Icon::CircleCheck, 16),
                       span().text(store->expired(d)
                                       ? "Downloaded · access expired, it does not play"
                                       : "Downloaded · " + byteSize(d.size) + " on this computer")),
              action(Icon::Trash2, "Delete download",
                     [store, key = props_.key] { store->remove(key); }));
      break;
    // Already returned above the switch.
    case DownloadState::Failed:
      break;
  }
  return bar;
}

}  // namespace kestrova::learning
