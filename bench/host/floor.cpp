// The floor of the start-up measurement: a bare GTK 3 window with a WebKitGTK
// view that loads one static page from a custom scheme. Nothing else: no
// asset table, no front end, no messages.
//
//   host_floor                          the start-up spinner, built in
//   host_floor <page> <assets folder>   the page file at "/", and every other
//                                       address from the folder (the static
//                                       copy of the login screen keeps the
//                                       program's asset addresses)

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Registers a handler for the "floor" scheme, opens one window and lets its view ask that handler
// for "/". GTK's main loop then delivers each request to serve, which picks the built-in spinner
// or a file and answers through finish or with a not-found error. The only shared state is the
// Site held in main, passed to serve as a raw pointer, so it has to outlive the loop. The scheme
// must be registered before the load starts.
constexpr const char* spinnerPage = R"(<!doctype html><html lang="en"><head><meta charset="UTF-8">
<title>floor</title><style>
body { margin: 0; background: #f8fafc; }
.startup { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center; }
.spinner { box-sizing: border-box; width: 48px; height: 48px; border: 4px solid #2563eb;
  border-top-color: transparent; border-radius: 50%; animation: spin 1s linear infinite; }
@keyframes spin { to { transform: rotate(360deg); } }
</style></head><body><div class="startup"><div class="spinner"></div></div></body></html>)";

struct Site {
  std::filesystem::path page;
  std::filesystem::path folder;
};

// Nothing means the file could not be opened; an empty file gives an empty string, which is still
// answered as a success.
std::optional<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The match is case-sensitive, so "a.PNG" falls through to the generic type.
const char* mediaType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html";
  if (ext == ".css") return "text/css";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

void finish(WebKitURISchemeRequest* request, std::string body, const char* type) {
  // The stream may be read after this function returns, so the bytes move to the heap and the
  // GBytes deletes the string with its last reference.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   type);
  // Drops only the local references: the request holds the stream, and the stream holds the bytes.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* site = static_cast<const Site*>(data);
  // Null data means no page was given, and every address then gets the spinner.
  if (!site) {
    finish(request, spinnerPage, "text/html");
    return;
  }
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  std::filesystem::path file = site->page;
  if (path != "/" && !path.empty()) {
    // Addresses stay inside the folder.
    const auto inside = std::filesystem::path(path.substr(1)).lexically_normal();
    if (inside.empty() || *inside.begin() == "..")
      file.clear();
    else
      file = site->folder / inside;
  }
  std::optional<std::string> body;
  // A cleared path and an unreadable file both end in the not-found answer below.
  if (!file.empty()) body = readFile(file);
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %.*s",
                                static_cast<int>(path.size()), path.data());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish(request, std::move(*body), mediaType(file));
}

// The same rendering choice as the program's, so both are measured alike.
bool hasRenderNode() {
  std::error_code ec;
  // With the error code, a missing /dev/dri gives an empty loop instead of an exception, so the
  // result is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // Checked after gtk_init, which removes the options it handles itself from argv.
  if (argc != 1 && argc != 3) {
    g_printerr("usage: host_floor [<page> <assets folder>]\n");
    return 2;
  }
  std::optional<Site> site;
  if (argc == 3) site = Site{argv[1], argv[2]};
  WebKitWebContext* context = webkit_web_context_get_default();
  // The pointer leads into main's own optional, so no destroy callback is passed.
  webkit_web_context_register_uri_scheme(context, "floor", serve, site ? &*site : nullptr, nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  // If the variable is set, to whatever value, the policy is left alone.
  if (!g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") && !hasRenderNode()) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // startwatch finds the window by this exact title.
  gtk_window_set_title(GTK_WINDOW(window), "Kestrova Desktop");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
