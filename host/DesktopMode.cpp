/*
 * Shows the front end in a native window, unless a start with an address can pass it to a running
 * instance. Otherwise it builds the front end, opens the window, connects the two and runs until
 * the window closes.
 */
#include <cstdio>

#include "frontend/app/Frontend.h"
#include "host/DesktopLook.h"
#include "host/HostWindow.h"
#include "host/LinkHandoff.h"
#include "host/Modes.h"

namespace kestrova::host {

int runDesktop(const AppDescription& app, const std::optional<std::string>& address) {
  LinkHandoff handoff(app.identifier);
  if (address && handoff.anotherInstanceRuns()) {
    if (handoff.handOver(*address)) return 0;
    std::fprintf(stderr, "kestrova: the running window could not be given the address\n");
    return 1;
  }

  Loop loop;
  Frontend frontend(FrontendOptions{.dataDir = app.dataDir, .desktop = readDesktopLook()});
  auto window = HostWindow::open(
      app, loop,
      HostCallbacks{
          .serveAsset =
              [&frontend](std::string_view target) {
                AssetResponse answer = answerAssetRequest(target);
                // Only the entry document passes through the front end; other assets go out as
                // unpacked.
                if (answer.isEntryDocument) answer.body = frontend.entryDocument(answer.body);
                return answer;
              },
          .receive = [&frontend](std::string_view message) { frontend.receive(message); },
      });
  if (!window) {
    std::fprintf(stderr, "kestrova: fatal: %s\n", window.error().message.c_str());
    return 1;
  }
  // Connected before the address is opened, so the front end already has its page channel by then.
  frontend.connect(*window.value());
  if (address) frontend.openAddress(*address);
  // Posted rather than called: the loop is woken by its own queue, not by a
  // bus message arriving in GTK's.
  handoff.listen([&loop, &frontend](std::string handed) {
    loop.post([&frontend, handed = std::move(handed)] { frontend.openAddress(handed); });
  });
  auto ran = window.value()->run();
  // Done before the result is checked, so a failed run also disconnects while the window still
  // exists.
  frontend.disconnect();
  if (!ran) {
    std::fprintf(stderr, "kestrova: fatal: %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kestrova::host
