/*
 * Shows the form for choosing a password during a recovery session and sends the result through
 * updateUser(). session.inRecovery is the gate: mounted() redirects when it is unset, render()
 * draws the card while it is set, and leave() clears it on the way to the dashboard. Both the skip
 * link and a successful submit() end in leave(), while a failed update keeps the flag set so the
 * student can try again.
 */
#include "frontend/screens/account/SetNewPasswordScreen.h"

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/AuthLayout.h"
#include "frontend/screens/account/Validation.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/PillField.h"

namespace kestrova {
SetNewPasswordScreen::SetNewPasswordScreen(AppContext app) : app_(app) {}

void SetNewPasswordScreen::mounted() {
  // Replacing the history entry keeps the back button from returning here, where the student would
  // only be redirected again.
  if (!app_.session.inRecovery.peek()) router().navigate("/dashboard", nullptr, /*replace=*/true);
}

Element SetNewPasswordScreen::render() {
  // An empty page stands in until the redirect from mounted() takes effect, and again once leave()
  // has cleared the flag.
  if (!app_.session.inRecovery()) return div().cls("auth-page");
  return account::authLayout(router(), 80, toast_.element(), card());
}

void SetNewPasswordScreen::leave() {
  app_.session.inRecovery.set(false);
  router().navigate("/dashboard", nullptr, /*replace=*/true);
}

Element SetNewPasswordScreen::card() {
  bool busy = busy_();
  const auto& user = app_.session.user();
  // A missing user and a user without an e-mail both give an empty text, which selects the general
  // subtitle below.
  const std::string email = user && user->email ? *user->email : "";
  auto submitButton = el("button").attr("type", "submit").cls("btn-primary");
  if (busy) submitButton.attr("disabled", "");
  return div()
      .cls("auth-card")
      .add(
          div()
              .cls("auth-head")
              .add(div().add(
                  h2().cls("auth-title").text("Set a new password"),
                  p().cls("auth-subtitle")
                      .text(email.empty() ? "Choose the password you will sign in with from now on."
                                          : "Choose a new password for " + email + "."))),
          form()
              .cls("auth-form")
              .attr("novalidate", "")
              .onSubmit([this] { spawn(submit()); })
              .add(passwordField(new_, "New Password", "new-password"),
                   passwordField(confirmation_, "Confirm Password", "new-password"),
                   std::move(submitButton).text(busy ? "SAVING..." : "SAVE PASSWORD")),
          div().cls("auth-alt").add(button().cls("link").text("Skip for now").onClick([this] {
            leave();
          })));
}

Task<void> SetNewPasswordScreen::submit() {
  if (busy_.peek()) co_return;
  // Copies: the student may go on typing while the service answers.
  const std::string password = new_.text.peek();
  const std::string confirmation = confirmation_.text.peek();
  if (password.empty() || confirmation.empty()) {
    toast_.raise("Please fill in all fields");
    co_return;
  }
  if (const char* problem = account::newPasswordProblem(password, confirmation)) {
    toast_.raise(problem);
    co_return;
  }
  // Set only once the input has passed, so the early returns above have nothing to reset.
  busy_.set(true);
  Json change{{"password", password}};
  auto updated = co_await app_.backend.auth().updateUser(std::move(change));
  if (!updated) {
    toast_.raise(updated.error().message.empty() ? "Failed to update password"
                                                 : updated.error().message);
    busy_.set(false);
    co_return;
  }
  co_await ui().alert("Success: Your password has been updated successfully.");
  busy_.set(false);
  leave();
}

}  // namespace kestrova
