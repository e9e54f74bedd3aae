/*
 * Draws the form for changing a password and carries the change out in submit(). With a user in
 * the session, the old password is first tried as a sign-in, and a refusal there stops the change;
 * then updateUser() gets the new one. busy_ links the two halves: submit() sets it around the
 * requests, and render() turns it into a disabled button with a spinner. A failure ends in the
 * toast and leaves the student on the form.
 */
#include "frontend/screens/account/ResetPasswordScreen.h"

#include "frontend/backend/BackendClient.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/Validation.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/PageHeader.h"
#include "frontend/widgets/PillField.h"

namespace kestrova {
ResetPasswordScreen::ResetPasswordScreen(AppContext app) : app_(app) {}

Element ResetPasswordScreen::labelled(PasswordInput& input, const char* label,
                                      const char* placeholder, const char* autocomplete) {
  // The qualification is needed: the parameter label hides the element function of the same name.
  return div().add(kestrova::label().cls("field-label").text(label),
                   passwordField(input, placeholder, autocomplete));
}

Element ResetPasswordScreen::render() {
  bool busy = busy_();
  auto submitButton = el("button").attr("type", "submit").cls("btn-primary dim-half");
  if (busy) {
    // The spinner takes the place of the button's text, so aria-label keeps its name for screen
    // readers.
    submitButton.attr("disabled", "")
        .attr("aria-label", "Update Password")
        .add(span().cls("spinner-small"));
  } else {
    submitButton.text("Update Password");
  }
  return div().add(
      component<PageHeader>(app_, HeaderOptions{.title = "Reset Password", .showBack = true}),
      toast_.element(),
      div().cls("reset").add(
          h2().cls("reset-heading").text("Change Your Password"),
          p().cls("reset-intro").text("Enter your current password and your new password below."),
          form()
              .attr("novalidate", "")
              .onSubmit([this] { spawn(submit()); })
              .add(labelled(old_, "Old Password", "Enter current password", "current-password"),
                   labelled(new_, "New Password", "Enter new password", "new-password"),
                   labelled(confirmation_, "Confirm Password", "Confirm new password",
                            "new-password"),
                   std::move(submitButton))));
}

Task<void> ResetPasswordScreen::submit() {
  if (busy_.peek()) co_return;
  // Copies: the student may go on typing while the service answers.
  const std::string oldPassword = old_.text.peek();
  const std::string newPassword = new_.text.peek();
  if (oldPassword.empty() || newPassword.empty() || confirmation_.text.peek().empty()) {
    toast_.raise("Please fill in all fields");
    co_return;
  }
  if (const char* problem = account::newPasswordProblem(newPassword, confirmation_.text.peek())) {
    toast_.raise(problem);
    co_return;
  }
  // Nothing suspends between the busy_ check at the top and this line, so a second submit cannot
  // slip in between. Every exit below has to clear the flag again.
  busy_.set(true);
  if (const auto& user = app_.session.user.peek()) {
    std::string email = user->email.value_or("");
    auto confirmed = co_await app_.backend.auth().signInWithPassword(email, oldPassword);
    if (!confirmed) {
      toast_.raise(confirmed.error().message);
      busy_.set(false);
      co_return;
    }
  }
  Json change{{"password", newPassword}};
  auto updated = co_await app_.backend.auth().updateUser(std::move(change));
  if (!updated) {
    toast_.raise(updated.error().message.empty() ? "Failed to update password"
                                                 : updated.error().message);
    busy_.set(false);
    co_return;
  }
  // busy_ stays set while the alert is awaited, so the form cannot be submitted again behind it.
  co_await ui().alert("Success: Your password has been updated successfully.");
  busy_.set(false);
  router().back();
}

}  // namespace kestrova
