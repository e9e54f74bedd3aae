#include "host/gtk/GtkHostWindow.h"

#include "host/PageScript.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace kestrova::host::gtk {

namespace {

constexpr const char* scheme = "kestrova";
constexpr const char* entryUri = "kestrova://localhost/";

// Software rendering (no GPU, as under Xvfb) paints markedly faster with
// WebKit's accelerated compositing off; a machine with a render node keeps it.
bool hasRenderNode() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Addresses the page may hand to the desktop (new windows, mail, telephone);
// anything else, such as file: or a custom scheme, is not launched.
bool isExternalAddress(std::string_view uri) {
  for (std::string_view prefix : {"https://", "http://", "mailto:", "tel:"}) {
    if (uri.starts_with(prefix)) return true;
  }
  return false;
}

// How long the window must rest before its geometry is written down: a drag
// reports many sizes, and only the last one matters.
constexpr guint kKeepDelayMs = 400;

std::vector<ScreenRect> screens() {
  std::vector<ScreenRect> out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    out.push_back({area.x, area.y, area.width, area.height});
  }
  return out;
}

void openExternally(GtkWidget* window, const char* uri) {
  if (!uri || !isExternalAddress(uri)) {
    std::fprintf(stderr, "kestrova: not opening %s\n", uri ? uri : "(no address)");
    return;
  }
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_WINDOW(window), uri, GDK_CURRENT_TIME, &error)) {
    std::fprintf(stderr, "kestrova: cannot open %s: %s\n", uri, error->message);
    g_error_free(error);
  }
}

bool isOwnAddress(const char* uri) {
  return uri && g_str_has_prefix(uri, entryUri);
}

// The window shows the program's own page and nothing else: a page of another
// origin replacing it (a frame's link aimed at the top, a script moving the
// top elsewhere) would inherit the window's trust, and the window has no
// address bar to tell the student. Such a page opens in the desktop's browser
// and the program's page stays. Decided on the response because only then
// does the web view say whether the load is the window's own or a frame's.
gboolean keepWindowOnOwnPage(GtkWidget* window, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (isOwnAddress(uri)) return FALSE;
  std::fprintf(stderr, "kestrova: the window stays on the program's page; %s goes to the browser\n",
               uri ? uri : "(no address)");
  openExternally(window, uri);
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// A load of the window's that failed before any response (an unreachable
// address) leaves the program's page as it is, rather than the web view's
// error page in its place.
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError*, gpointer) {
  return isOwnAddress(uri) ? FALSE : TRUE;
}

}  // namespace

GtkHostWindow::GtkHostWindow(const AppDescription& app, Loop& loop, HostCallbacks callbacks)
    : callbacks_(std::move(callbacks)), loopSource_(loop) {
  auto dataManager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", (app.dataDir / "webview").c_str(), "base-cache-directory",
      (app.cacheDir / "webview").c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(dataManager.get()));
  webkit_web_context_register_uri_scheme(context_.get(), scheme, &onSchemeRequest, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

  contentManager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  g_signal_connect(contentManager_.get(), "script-message-received::kestrova",
                   G_CALLBACK(&onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(contentManager_.get(), "kestrova");

  webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                          "user-content-manager", contentManager_.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(webView_);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("KESTROVA_DEVTOOLS") != nullptr);
  if (!g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") && !hasRenderNode()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(webView_, "decide-policy", G_CALLBACK(&onDecidePolicy), this);
  g_signal_connect(webView_, "create", G_CALLBACK(&onCreate), this);
  g_signal_connect(webView_, "load-failed", G_CALLBACK(&onLoadFailed), nullptr);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), app.main.title.c_str());
  restoreGeometry(app);
  gtk_window_set_resizable(GTK_WINDOW(window_), app.main.resizable);
  gtk_window_set_role(GTK_WINDOW(window_), app.main.label.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(window_), app.identifier.c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webView_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&onDestroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&onConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&onWindowState), this);

  webkit_web_view_load_uri(webView_, entryUri);
  if (app.main.visible) gtk_widget_show_all(window_);
  if (app.main.focused) {
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(webView_));
  }
}

GtkHostWindow::~GtkHostWindow() {
  if (keepTimer_) g_source_remove(keepTimer_);
  if (!closed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void GtkHostWindow::send_impl(std::string message) {
  if (closed_) return;
  const std::string script = pageDeliveryScript(message);
  webkit_web_view_evaluate_javascript(webView_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

Result<void> GtkHostWindow::run_impl() {
  if (!closed_) gtk_main();
  return Ok{};
}

void GtkHostWindow::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkHostWindow*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse answer = host->callbacks_.serveAsset(path ? path : "");
  host->loopSource_.kick();
  if (answer.isEntryDocument)
    answer.body = host->bridgeKey_.sealEntryDocument(std::move(answer.body));

  // WebKit wants the bare media type here; the parameters stay in the body's
  // own declarations (the entry document declares its charset).
  const std::string mediaType = answer.contentType.substr(0, answer.contentType.find(';'));
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  g_bytes_unref(bytes);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mediaType.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void GtkHostWindow::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer self) {
  auto* host = static_cast<GtkHostWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "kestrova: dropped a page message that is not a string\n");
    return;
  }
  char* text = jsc_value_to_string(value);
  if (auto message = host->bridgeKey_.open(text)) host->callbacks_.receive(*message);
  g_free(text);
  host->loopSource_.kick();
}

gboolean GtkHostWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return keepWindowOnOwnPage(static_cast<GtkHostWindow*>(self)->window_,
                               WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Mail and telephone links belong to the desktop's programs; the web view
  // cannot show them.
  if (uri && (g_str_has_prefix(uri, "mailto:") || g_str_has_prefix(uri, "tel:"))) {
    openExternally(static_cast<GtkHostWindow*>(self)->window_, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* GtkHostWindow::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  // The program has one window: a page's request for a new one opens the
  // address in the desktop's browser instead.
  openExternally(static_cast<GtkHostWindow*>(self)->window_,
                 webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

void GtkHostWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* host = static_cast<GtkHostWindow*>(self);
  host->closed_ = true;
  if (host->keepTimer_) host->keepGeometry();
  gtk_main_quit();
}

// Kept in a file of the host's own rather than in the front end's local
// store: the window is the host's, the store's keys are the front end's, and
// windows over one data folder would otherwise hear every drag of each other.
void GtkHostWindow::restoreGeometry(const AppDescription& app) {
  label_ = app.main.label;
  geometryFile_ = app.dataDir / "window-state.ini";
  geometry_ = WindowGeometry{app.main.width, app.main.height};
  if (auto kept = readWindowGeometry(geometryFile_, label_)) {
    geometry_ = fitToScreens(*kept, screens());
  }
  gtk_window_set_default_size(GTK_WINDOW(window_), geometry_.width, geometry_.height);
  if (geometry_.x && geometry_.y) gtk_window_move(GTK_WINDOW(window_), *geometry_.x, *geometry_.y);
  if (geometry_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
}

gboolean GtkHostWindow::onConfigure(GtkWidget*, GdkEvent*, gpointer self) {
  auto* host = static_cast<GtkHostWindow*>(self);
  // A maximized window keeps the size and place it will return to.
  if (!host->geometry_.maximized) {
    GtkWindow* window = GTK_WINDOW(host->window_);
    int x = 0, y = 0;
    gtk_window_get_size(window, &host->geometry_.width, &host->geometry_.height);
    gtk_window_get_position(window, &x, &y);
    host->geometry_.x = x;
    host->geometry_.y = y;
    host->keepGeometrySoon();
  }
  return FALSE;
}

gboolean GtkHostWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* host = static_cast<GtkHostWindow*>(self);
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized != host->geometry_.maximized) {
    host->geometry_.maximized = maximized;
    host->keepGeometrySoon();
  }
  return FALSE;
}

void GtkHostWindow::keepGeometrySoon() {
  if (keepTimer_) g_source_remove(keepTimer_);
  keepTimer_ = g_timeout_add(
      kKeepDelayMs,
      [](gpointer self) -> gboolean {
        auto* host = static_cast<GtkHostWindow*>(self);
        host->keepGeometry();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkHostWindow::keepGeometry() {
  if (keepTimer_) {
    g_source_remove(keepTimer_);
    keepTimer_ = 0;
  }
  writeWindowGeometry(geometryFile_, label_, geometry_);
}

}  // namespace kestrova::host::gtk

namespace kestrova::host {

Result<std::unique_ptr<HostWindow>> HostWindow::open(const AppDescription& app, Loop& loop,
                                                     HostCallbacks callbacks) {
  g_set_prgname(app.identifier.c_str());
  g_set_application_name(app.productName.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return Error{"cannot open a window: no display is available", 0, {}};
  }
  return std::unique_ptr<HostWindow>(new gtk::GtkHostWindow(app, loop, std::move(callbacks)));
}

}  // namespace kestrova::host
