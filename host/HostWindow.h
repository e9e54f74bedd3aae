#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/runtime/Loop.h"
#include "frontend/runtime/PageChannel.h"
#include "frontend/runtime/Result.h"
#include "host/AppDescription.h"
#include "host/AssetResponse.h"

namespace kestrova::host {

// What the window asks of the program. Both are called on the UI thread.
struct HostCallbacks {
  // Answers one request of the web view for an embedded file.
  std::function<AssetResponse(std::string_view target)> serveAsset;
  // One message posted by the page.
  std::function<void(std::string_view message)> receive;
};

// The main window with its web view, independent of the toolkit behind it.
// Each platform's backend derives from it and implements the *_impl methods;
// callers only see these public forwarding methods. The GTK/WebKitGTK backend
// lives in gtk/; a WebView2 backend would sit beside it.
class HostWindow : public PageChannel {
 public:
  // Opens the window described by `app`, drives `loop` from the toolkit's
  // event loop and loads the entry document.
  static Result<std::unique_ptr<HostWindow>> open(const AppDescription& app, Loop& loop,
                                                  HostCallbacks callbacks);

  // Delivers one message to the page (UI thread).
  void send(std::string message) final { send_impl(std::move(message)); }

  // Runs the toolkit's event loop until the window is closed.
  Result<void> run() { return run_impl(); }

 protected:
  HostWindow() = default;
  virtual void send_impl(std::string message) = 0;
  virtual Result<void> run_impl() = 0;
};

}  // namespace kestrova::host
