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

#include "frontend/app/MakeRoot.h"
#include "frontend/app/Root.h"
#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Router.h"
#include "frontend/stores/SessionStore.h"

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
    auto bar = div()
                   .cls("e2e-launcher")
                   .style("position", "fixed")
                   .style("bottom", "0")
                   .style("left", "0")
                   .style("z-index", "9999")
                   .style("display", "flex");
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

std::unique_ptr<Component> makeRoot(AppContext app) {
  return std::make_unique<Launcher>(app);
}

}  // namespace kestrova
