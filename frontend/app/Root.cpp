#include "frontend/app/Root.h"

#include <memory>

#include "frontend/app/Routes.h"
#include "frontend/app/StartupSpinner.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/account/OnboardingScreen.h"
#include "frontend/screens/support/NotificationPopup.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/widgets/SidebarFrame.h"

namespace kestrova {

Root::Root(AppContext app) : app_(app) {}

void Root::mounted() {
  theme_ = std::make_unique<Watch>([this] {
    bool dark = app_.theme.isDarkMode();
    ui().setDocumentClass("dark", dark);
    ui().setDocumentAttribute("data-theme", dark ? "dark" : "light");
  });
  spawn(start());
}

Task<void> Root::start() {
  co_await app_.session.initialize();
  // Decided once, here, before the first screen after the restore is drawn:
  // on the very first start a signed-out student arriving at the entry
  // address sees the introduction slides before the login screen.
  const std::string& path = router().current().path;
  if (!app_.session.user.peek() && (path == "/" || path == "/login") &&
      !app_.local.getItem(OnboardingScreen::kSeenKey).has_value()) {
    router().navigate("/onboarding", nullptr, /*replace=*/true);
  }
  address_ = std::make_unique<Watch>([this] { followAddress(); });
}

void Root::followAddress() {
  bool signedIn = app_.session.user().has_value();
  const std::string path = router().current().path;
  auto [route, replaceWith] = resolveRoute(signedIn, path);
  // Signed out in another window: the address follows to the login screen
  // here too, as the Log Out button takes it there.
  if (wasSignedIn_ && !signedIn && route->path != path) replaceWith = "/login";
  wasSignedIn_ = signedIn;
  if (replaceWith && *replaceWith != path) router().navigate(*replaceWith, nullptr, true);
}

Element Root::render() {
  auto shell = div().cls("app-root");
  if (!app_.session.isInitialized()) {
    return std::move(shell).add(startupSpinner());
  }
  // Beside the routes while a student is signed in; one per student.
  const auto& user = app_.session.user();
  auto popups = user ? component<NotificationPopupManager>(app_).key(user->id) : nothing();
  return std::move(shell).add(routed(), std::move(popups));
}

Element Root::routed() {
  // The screen of the address the address watch is about to move to is
  // drawn at once.
  bool signedIn = app_.session.user().has_value();
  const Route* route = resolveRoute(signedIn, router().current().path).route;
  auto screen = route->screen(app_).key(std::string(route->path));
  if (route->layout == Layout::SidebarFrame) {
    return component<SidebarFrame>(app_, std::move(screen));
  }
  return screen;
}

}  // namespace kestrova
