/*
 * Collects a new student's details and hands them to the session store's signUpWithEmail(). Each
 * text field writes its input into a member, which card() reads back as the field's value, and
 * submit() checks those members in a fixed order, stopping at the first problem with one toast.
 * The store's loading flag serves as the busy state: this screen reads it to disable the button
 * and to ignore repeated submits, but does not set it.
 */
#include "frontend/screens/account/SignUpScreen.h"

#include "frontend/format/TextScan.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/AuthLayout.h"
#include "frontend/screens/account/Validation.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PillField.h"

namespace kestrova {

SignUpScreen::SignUpScreen(AppContext app) : app_(app) {}

Element SignUpScreen::render() {
  return account::authLayout(router(), 60, toast_.element(), card());
}

Element SignUpScreen::card() {
  bool creating = app_.session.loading();
  // Returns an input handler that writes into the given field. The handler holds a reference and
  // runs after card() has returned, so it must be given members of this screen, not locals.
  auto typed = [](Field<std::string>& field) {
    return [&field](const std::string& v) { field.set(v); };
  };
  auto submitButton = el("button").attr("type", "submit").cls("btn-primary");
  if (creating) submitButton.attr("disabled", "");
  // With novalidate the browser skips its own check of the e-mail field, so submit() is what
  // judges the values.
  return div()
      .cls("auth-card")
      .add(
          div()
              .cls("auth-head")
              .add(div().add(h2().cls("auth-title").text("Create Account"),
                             p().cls("auth-subtitle").text("Join Kestrova learning portal today"))),
          form()
              .cls("auth-form")
              .attr("novalidate", "")
              .onSubmit([this] { spawn(submit()); })
              .add(pillField({.icon = Icon::User,
                              .placeholder = "Full Name",
                              .value = name_(),
                              .onInput = typed(name_),
                              .autocomplete = "name"}),
                   pillField({.icon = Icon::Mail,
                              .placeholder = "Email Address",
                              .value = email_(),
                              .onInput = typed(email_),
                              .type = "email",
                              .autocomplete = "email"}),
                   pillField({.icon = Icon::Phone,
                              .placeholder = "Phone Number (10 digits)",
                              .value = phone_(),
                              .onInput = typed(phone_),
                              .type = "tel",
                              .autocomplete = "tel",
                              .maxLength = 10}),
                   passwordField(password_, "Password", "new-password"),
                   passwordField(confirmation_, "Confirm Password", "new-password"),
                   div().cls("role-label").text("I am a:"),
                   div()
                       .cls("role-options")
                       .add(button()
                                .cls("role-option")
                                .cls("selected", role_() == "student")
                                .attr("aria-pressed", role_() == "student" ? "true" : "false")
                                .onClick([this] { role_.set("student"); })
                                .add(icon(Icon::GraduationCap, 18), span().text("Student"))),
                   std::move(submitButton).text(creating ? "CREATING..." : "CREATE ACCOUNT")),
          div()
              .cls("auth-alt")
              .add(span().text("Already have an account? "),
                   button().cls("link").text("Sign In").onClick(
                       [this] { router().navigate("/login"); })));
}

Task<void> SignUpScreen::submit() {
  if (app_.session.loading.peek()) co_return;
  // A text of blanks counts as filled here; the checks below trim.
  if (name_.peek().empty() || email_.peek().empty() || password_.text.peek().empty() ||
      confirmation_.text.peek().empty() || phone_.peek().empty()) {
    toast_.raise("Please fill in all fields");
    co_return;
  }
  const std::string email(format::trimWhitespace(email_.peek()));
  if (!account::isValidEmail(email)) {
    toast_.raise("Please enter a valid email address");
    co_return;
  }
  // Trimming removes outer blanks only; a space between digits stays and makes isValidPhone()
  // refuse the number.
  const std::string phone(format::trimWhitespace(phone_.peek()));
  if (!account::isValidPhone(phone)) {
    toast_.raise("Please enter a valid 10-digit phone number");
    co_return;
  }
  // Compared as typed, without trimming, since a blank at either end is part of a password.
  if (password_.text.peek() != confirmation_.text.peek()) {
    toast_.raise("Passwords do not match");
    co_return;
  }
  const std::string name(format::trimWhitespace(name_.peek()));
  auto created = co_await app_.session.signUpWithEmail(name, email, password_.text.peek(), phone,
                                                       role_.peek());
  // The fields keep their values on failure, so the student can correct one and submit again.
  if (!created) {
    toast_.raise(created.error().message.empty() ? "Unable to create account"
                                                 : created.error().message);
    co_return;
  }
  // No navigation follows, because the signed-in session already decides which screen is shown.
  co_await ui().alert("Your account has been created successfully");
}

}  // namespace kestrova
