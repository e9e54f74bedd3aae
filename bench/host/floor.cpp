// The floor of the start-up measurement: a bare GTK 3 window with a WebKitGTK
// view that loads one static page with the same spinner from a custom scheme.
// Nothing else: no asset table, no front end, no messages.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>

namespace {

constexpr const char* page = R"(<!doctype html><html lang="en"><head><meta charset="UTF-8">
<title>floor</title><style>
body { margin: 0; background: #f8fafc; }
.startup { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center; }
.spinner { box-sizing: border-box; width: 48px; height: 48px; border: 4px solid #2563eb;
  border-top-color: transparent; border-radius: 50%; animation: spin 1s linear infinite; }
@keyframes spin { to { transform: rotate(360deg); } }
</style></head><body><div class="startup"><div class="spinner"></div></div></body></html>)";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(page, std::strlen(page), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(page)),
                                   "text/html");
  g_object_unref(stream);
}

// The same rendering choice as the program's, so both are measured alike.
bool hasRenderNode() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (!g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") && !hasRenderNode()) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Kestrova Desktop");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
