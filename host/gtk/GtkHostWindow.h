#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/HostWindow.h"
#include "host/PageBridge.h"
#include "host/gtk/GObjectPtr.h"
#include "host/gtk/LoopSource.h"
#include "host/gtk/WindowGeometry.h"

namespace kestrova::host::gtk {

// The main window on GTK 3 with a WebKitGTK web view. The page is served from
// the kestrova:// scheme; it posts to the "kestrova" script message handler and
// receives by a call of window.__kestrovaReceive with a JSON string argument.
// Only messages behind this run's bridge key reach the program (PageBridgeKey),
// and the window never leaves the program's own page.
// The window opens as large, where and as maximized as it was last left.
class GtkHostWindow final : public HostWindow {
 public:
  GtkHostWindow(const AppDescription& app, Loop& loop, HostCallbacks callbacks);
  ~GtkHostWindow() override;
  // GLib holds `this` in signal handlers: the object never moves.
  GtkHostWindow(const GtkHostWindow&) = delete;
  GtkHostWindow& operator=(const GtkHostWindow&) = delete;

 protected:
  void send_impl(std::string message) override;
  Result<void> run_impl() override;

 private:
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);

  void restoreGeometry(const AppDescription& app);
  void keepGeometrySoon();
  void keepGeometry();

  HostCallbacks callbacks_;
  PageBridgeKey bridgeKey_;
  LoopSource loopSource_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> contentManager_;
  GtkWidget* window_ = nullptr;  // owned by GTK once shown; destroyed with its web view
  WebKitWebView* webView_ = nullptr;
  bool closed_ = false;
  std::filesystem::path geometryFile_;
  std::string label_;
  WindowGeometry geometry_;
  guint keepTimer_ = 0;
};

}  // namespace kestrova::host::gtk
