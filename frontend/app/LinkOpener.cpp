#include "frontend/app/LinkOpener.h"

#include <iostream>
#include <utility>

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/LoginScreen.h"
#include "frontend/stores/SessionStore.h"

namespace kestrova {
namespace {

constexpr const char* kRefusedLink =
    "This link is invalid or has expired. Please ask for a new one.";

}  // namespace

LinkOpener::LinkOpener(BackendClient& backend, SessionStore& session, Ui& ui, Router& router)
    : backend_(backend), session_(session), ui_(ui), router_(router), whenRestored_([this] {
        if (!session_.isInitialized() || waiting_.empty()) return;
        // One turn later, so that the first screen after the restore is
        // settled before a link moves the student elsewhere.
        Loop::current().post([this] {
          for (auto& link : std::exchange(waiting_, {})) tasks_.spawn(follow(std::move(link)));
        });
      }) {}

void LinkOpener::open(std::string_view address) {
  AuthLink link = parseAuthLink(address);
  if (link.kind == AuthLink::Kind::Ignored) {
    std::cerr << "Ignored an address handed to the program: " << link.ignoredBecause << std::endl;
    return;
  }
  if (!session_.isInitialized.peek()) {
    waiting_.push_back(std::move(link));
    return;
  }
  tasks_.spawn(follow(std::move(link)));
}

Task<void> LinkOpener::follow(AuthLink link) {
  if (link.kind == AuthLink::Kind::Failure) {
    tell(link.errorDescription);
    co_return;
  }
  auto checked = co_await backend_.auth().getUser(link.accessToken);
  if (!checked) {
    std::cerr << "A mailed link's session was refused: " << checked.error().message << std::endl;
    // Without an answer the link may well be good: say what happened instead.
    if (checked.error().status == 0) {
      tell(checked.error().message);
    } else {
      tell(kRefusedLink);
    }
    co_return;
  }
  AuthUser who = std::move(checked.value());
  const auto& current = session_.user.peek();
  if (current && current->id != who.id) {
    const std::string question = "Sign in as " + who.email.value_or(who.id) + "?";
    const bool replace = co_await ui_.confirm(question);
    if (!replace) co_return;
  }
  Session session;
  session.access_token = std::move(link.accessToken);
  session.refresh_token = std::move(link.refreshToken);
  session.expires_in = link.expiresIn;
  session.expires_at = link.expiresAt.value_or(backend_.auth().nowSeconds() + link.expiresIn);
  session.user = std::move(who);
  co_await session_.signInWithLinkSession(std::move(session));
  const bool recovery = link.kind == AuthLink::Kind::Recovery;
  session_.inRecovery.set(recovery);
  router_.navigate(recovery ? kNewPasswordPath : "/dashboard");
}

void LinkOpener::tell(std::string message) {
  // Signed out, the login screen reports through its toast; signed in there
  // is no login screen to show, so the message box says it.
  if (session_.user.peek()) {
    tasks_.spawn(ui_.alert(std::move(message)));
  } else {
    router_.navigate("/login", nlohmann::json{{LoginScreen::kNoticeKey, std::move(message)}});
  }
}

}  // namespace kestrova
