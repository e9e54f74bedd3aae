#include "frontend/app/Root.h"

#include <chrono>

#include "frontend/app/Routes.h"
#include "frontend/app/StartupSpinner.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/OnboardingScreen.h"
#include "frontend/screens/support/NotificationPopup.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/widgets/SidebarFrame.h"

namespace kestrova {

Root::Root(AppContext app) : app_(app) {}

void Root::mounted() {
  spawn(app_.session.initialize());
}

void Root::applyTheme(bool dark) {
  ui().setDocumentClass("dark", dark);
  ui().setDocumentAttribute("data-theme", dark ? "dark" : "light");
}

Element Root::render() {
  bool dark = app_.theme.isDarkMode();
  if (appliedDark_ != dark) {
    applyTheme(dark);
    appliedDark_ = dark;
  }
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
  bool signedIn = app_.session.user().has_value();
  std::string path = router().current().path;
  if (offersOnboarding(signedIn, path)) {
    path = "/onboarding";
    replaceAddress(path);
  }
  auto [route, replaceWith] = resolveRoute(signedIn, path);
  if (replaceWith) replaceAddress(*replaceWith);
  // Signed out in another window: the address follows to the login screen
  // here too, as the Log Out button takes it there.
  if (wasSignedIn_ && !signedIn && route->path != path) replaceAddress("/login");
  wasSignedIn_ = signedIn;
  auto screen = route->screen(app_).key(std::string(route->path));
  if (route->layout == Layout::SidebarFrame) {
    return component<SidebarFrame>(app_, std::move(screen));
  }
  return screen;
}

bool Root::offersOnboarding(bool signedIn, const std::string& path) {
  // Decided once, at the first screen after the start-up restore.
  if (onboardingDecided_) return false;
  onboardingDecided_ = true;
  return !signedIn && (path == "/" || path == "/login") &&
         !app_.local.getItem(OnboardingScreen::kSeenKey).has_value();
}

void Root::replaceAddress(std::string path) {
  // The address follows on the next turn, outside this render; meanwhile the
  // screen of the new address is already drawn.
  if (replacePending_) return;
  replacePending_ = true;
  after(std::chrono::milliseconds(0), [this, path = std::move(path)] {
    replacePending_ = false;
    if (router().current().path != path) router().navigate(path, nullptr, /*replace=*/true);
  });
}

}  // namespace kestrova
