// The real front end with a test affordance around it: the screens that the
// chapter player is reached from are other screens' work, so end-to-end tests
// open the player (or the viewer) with route state of their own.
//
//   KESTROVA_E2E_ROUTES  JSON list of {"label", "path", "state"}: one small
//                        button per entry, shown while a student is signed in
//   KESTROVA_E2E_SIGNIN  "email password": signs in at start (the real window,
//                        where nobody types)
//   KESTROVA_E2E_OPEN    a label to open as soon as a student is signed in

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/app/Frontend.h"
#include "frontend/app/Root.h"
#include "frontend/app/EntryDocument.h"
#include "frontend/app/Theme.h"
#include "frontend/backend/BackendClient.h"
#include "frontend/backend/CurlTransport.h"
#include "frontend/backend/LocalStoreKeyValues.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Page.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/stores/UiStore.h"

namespace kestrova {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class Launcher : public Component {
 public:
  explicit Launcher(AppContext app) : app_(app) {
    routes_ = nlohmann::json::parse(env("KESTROVA_E2E_ROUTES"), nullptr, false);
    if (!routes_.is_array()) routes_ = nlohmann::json::array();
    autoOpen_ = env("KESTROVA_E2E_OPEN");
  }

  void mounted() override {
    const std::string signin = env("KESTROVA_E2E_SIGNIN");
    if (const auto blank = signin.find(' '); blank != std::string::npos) {
      spawn(signInAndOpen(signin.substr(0, blank), signin.substr(blank + 1)));
    }
  }

  Element render() override {
    const bool signedIn = app_.session.user().has_value();
    auto bar = div().cls("e2e-launcher").style("position", "fixed").style("bottom", "0")
                   .style("left", "0").style("z-index", "9999").style("display", "flex");
    if (signedIn) {
      for (const auto& route : routes_) {
        const std::string label = route.value("label", "");
        bar.add(button().text("e2e: " + label).onClick([this, route] { open(route); }));
      }
    }
    return div().add(component<Root>(app_), std::move(bar));
  }

 private:
  Task<void> signInAndOpen(std::string email, std::string password) {
    // The root restores a stored session first; sign in only without one.
    while (!app_.session.isInitialized.peek()) co_await sleepFor(std::chrono::milliseconds(50));
    if (!app_.session.user.peek()) (void)co_await app_.session.signInWithEmail(email, password);
    co_await sleepFor(std::chrono::milliseconds(200));  // the root moves to the signed-in routes
    for (const auto& route : routes_) {
      if (route.value("label", "") == autoOpen_) open(route);
    }
  }

  void open(const nlohmann::json& route) {
    router().navigate(route.value("path", "/"), route.value("state", nlohmann::json()));
  }

  AppContext app_;
  nlohmann::json routes_;
  std::string autoOpen_;
};

}  // namespace

struct Frontend::Impl {
  explicit Impl(const FrontendOptions& options)
      : local(options.dataDir),
        backend(Settings::current(), std::make_shared<CurlTransport>(),
                std::make_shared<LocalStoreKeyValues>(local), beastWebSockets()),
        session(backend),
        theme(local),
        ui(local),
        notifications(backend),
        courses(backend),
        connectivity(backend),
        page(std::make_unique<Launcher>(
            AppContext{backend, local, session, theme, ui, notifications, courses, connectivity})) {}

  LocalStore local;
  BackendClient backend;
  SessionStore session;
  ThemeStore theme;
  UiStore ui;
  NotificationStore notifications;
  CourseStore courses;
  ConnectivityStore connectivity;
  Page page;
};

Frontend::Frontend(FrontendOptions options) : impl_(std::make_unique<Impl>(options)) {}
Frontend::~Frontend() = default;
void Frontend::connect(PageChannel& page) { impl_->page.connect(page); }
void Frontend::disconnect() { impl_->page.disconnect(); }
void Frontend::receive(std::string_view message) { impl_->page.receive(message); }

std::string Frontend::entryDocument(std::string_view indexHtml) const {
  return kestrova::entryDocument(indexHtml, storedDarkMode(impl_->local.getItem(ThemeStore::kKey)));
}

}  // namespace kestrova
