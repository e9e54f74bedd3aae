#include <cstdio>

#include "frontend/app/Frontend.h"
#include "host/HostWindow.h"
#include "host/Modes.h"

namespace kestrova::host {

int runDesktop(const AppDescription& app) {
  Loop loop;
  Frontend frontend(FrontendOptions{.dataDir = app.dataDir});
  auto window = HostWindow::open(
      app, loop,
      HostCallbacks{
          .serveAsset =
              [&frontend](std::string_view target) {
                AssetResponse answer = answerAssetRequest(target);
                if (answer.isEntryDocument) answer.body = frontend.entryDocument(answer.body);
                return answer;
              },
          .receive = [&frontend](std::string_view message) { frontend.receive(message); },
      });
  if (!window) {
    std::fprintf(stderr, "kestrova: fatal: %s\n", window.error().message.c_str());
    return 1;
  }
  frontend.connect(*window.value());
  auto ran = window.value()->run();
  frontend.disconnect();
  if (!ran) {
    std::fprintf(stderr, "kestrova: fatal: %s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kestrova::host
