#include "host/LinkHandoff.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "host/gtk/GObjectPtr.h"

namespace kestrova::host {

struct LinkHandoff::Impl {
  gtk::GObjectPtr<GApplication> app;
  bool remote = false;
  std::function<void(std::string)> receive;

  static void onOpen(GApplication*, GFile** files, gint count, gchar*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    for (gint i = 0; i < count; ++i) {
      char* uri = g_file_get_uri(files[i]);
      if (impl->receive && uri) impl->receive(uri);
      g_free(uri);
    }
    presentWindows();
  }

  // The handed-over address belongs to the window the student is about to
  // look at: bring the program's windows to the front.
  static void presentWindows() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next) {
      GtkWindow* window = GTK_WINDOW(it->data);
      if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
    }
    g_list_free(windows);
  }
};

LinkHandoff::LinkHandoff(const std::string& appId) : impl_(std::make_unique<Impl>()) {
  impl_->app = gtk::GObjectPtr<GApplication>::adopt(
      g_application_new(appId.c_str(), G_APPLICATION_HANDLES_OPEN));
  GError* error = nullptr;
  if (!g_application_register(impl_->app.get(), nullptr, &error)) {
    std::fprintf(stderr, "kestrova: links cannot be handed over to this window: %s\n",
                 error ? error->message : "no session bus");
    g_clear_error(&error);
    impl_->app.reset();
    return;
  }
  impl_->remote = g_application_get_is_remote(impl_->app.get());
}

LinkHandoff::~LinkHandoff() = default;

bool LinkHandoff::anotherInstanceRuns() const {
  return impl_->app && impl_->remote;
}

bool LinkHandoff::handOver(const std::string& address) {
  if (!anotherInstanceRuns()) return false;
  // GIO keeps an address of a scheme it does not know as it was given.
  auto file = gtk::GObjectPtr<GFile>::adopt(g_file_new_for_uri(address.c_str()));
  GFile* files[] = {file.get()};
  g_application_open(impl_->app.get(), files, 1, "");
  // The call goes out without waiting for an answer; it must leave before
  // this process ends.
  GDBusConnection* bus = g_application_get_dbus_connection(impl_->app.get());
  return bus && g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void LinkHandoff::listen(std::function<void(std::string address)> receive) {
  if (!impl_->app || impl_->remote) return;
  impl_->receive = std::move(receive);
  g_signal_connect(impl_->app.get(), "open", G_CALLBACK(&Impl::onOpen), impl_.get());
}

}  // namespace kestrova::host
