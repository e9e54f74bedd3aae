/*
 * Shows the login card and runs the sign-in. One switch, linkMode_, decides whether the password
 * field is shown, what the button says and which session call submit makes. Messages reach the
 * user in two ways: short ones, including notices carried by a navigation entry, go to the toast,
 * and the others are alerts that submit waits for.
 */
#include "frontend/screens/account/LoginScreen.h"

#include <algorithm>
#include <cctype>

#include "frontend/backend/AuthRefusal.h"
#include "frontend/format/TextScan.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/AuthLayout.h"
#include "frontend/screens/account/Validation.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/PillField.h"

namespace kestrova {

LoginScreen::LoginScreen(AppContext app) : app_(app) {}

// The entry that is already current is read directly; the listener deals with those the router
// reports later.
void LoginScreen::mounted() {
  showNotice(router().current());
  noticeListener_ = router().listen([this](const HistoryEntry& entry) { showNotice(entry); });
}

// The listener captures this, so it has to be removed before the screen is gone.
void LoginScreen::unmounted() {
  router().unlisten(noticeListener_);
}

// Entries without an object as state, without the notice member or with a notice that is not a
// string are passed over silently.
void LoginScreen::showNotice(const HistoryEntry& entry) {
  if (!entry.state.is_object()) return;
  auto notice = entry.state.find(kNoticeKey);
  if (notice != entry.state.end() && notice->is_string()) toast_.raise(notice->get<std::string>());
}

Element LoginScreen::render() {
  return account::authLayout(router(), 80, toast_.element(), card());
}

Element LoginScreen::modeSwitch() {
  bool link = linkMode_();
  return button()
      .cls("mode-switch")
      .cls("magic", link)
      .attr("role", "switch")
      .attr("aria-label", "Sign-in mode")
      .attr("aria-checked", link ? "true" : "false")
      .onClick([this] { linkMode_.set(!linkMode_.peek()); })
      .add(span().cls("mode-knob"), span().cls("mode-label").cls("chosen", !link).text("Password"),
           span().cls("mode-label").cls("chosen", link).text("Magic"));
}

Element LoginScreen::card() {
  bool link = linkMode_();
  bool busy = busy_();
  auto fields =
      form().cls("auth-form").attr("novalidate", "").onSubmit([this] { spawn(submit()); });
  fields.add(pillField({.icon = Icon::Mail,
                        .placeholder = "Email Address",
                        .value = email_(),
                        .onInput = [this](const std::string& v) { email_.set(v); },
                        .type = "email",
                        .autocomplete = "email"}));
  // password_ is a member of the screen, so text already typed outlives a switch to link mode and
  // back.
  if (!link) {
    fields.add(passwordField(password_, "Password", "current-password"));
  }
  auto submitButton = el("button").attr("type", "submit").cls("btn-primary");
  if (busy) submitButton.attr("disabled", "");
  fields.add(std::move(submitButton)
                 .text(busy   ? "SENDING..."
                       : link ? "SEND MAGIC LINK"
                              : "LOG IN"));
  return div()
      .cls("auth-card")
      .add(div()
               .cls("auth-head")
               .add(div().add(h2().cls("auth-title").text("Login"),
                              p().cls("auth-subtitle").text("Welcome back to Kestrova")),
                    modeSwitch()),
           std::move(fields),
           div()
               .cls("auth-alt")
               .add(span().text("New here? "),
                    button().cls("link").text("Create Account").onClick([this] {
                      router().navigate("/signup");
                    })));
}

// Checks the input, makes one session call and reports its outcome. The mode and the trimmed
// address are copied first, so later edits to the fields do not change the request under way.
Task<void> LoginScreen::submit() {
  if (busy_.peek()) co_return;
  bool link = linkMode_.peek();
  const std::string email(format::trimWhitespace(email_.peek()));
  if (email_.peek().empty() || (!link && password_.text.peek().empty())) {
    toast_.raise("Please enter both email and password");
    co_return;
  }
  if (!account::isValidEmail(email)) {
    toast_.raise("Please enter a valid email address");
    co_return;
  }
  // Set only after the checks, so refused input leaves the button enabled. Nothing is awaited
  // between the test of busy_ above and this line, so a second submit cannot slip in between.
  busy_.set(true);
  Result<void> outcome = Ok{};
  if (link) {
    outcome = co_await app_.session.signInWithOtp(email);
  } else {
    outcome = co_await app_.session.signInWithEmail(email, password_.text.peek());
  }
  if (outcome && link) {
    co_await ui().alert(
        "We have sent a magic link to your email. Click the link in the email to sign in "
        "instantly.");
  }
  // Wrong credentials get a fixed alert; other errors show their own message, or a general one
  // when it is empty.
  if (!outcome) {
    if (isWrongCredentials(outcome.error())) {
      co_await ui().alert("The email or password you entered is incorrect. Please try again.");
    } else {
      const auto& message = outcome.error().message;
      toast_.raise(message.empty() ? "Unable to sign in" : message);
    }
  }
  // Success and failure both come through here; an early return added after busy_ is set would
  // leave the button disabled.
  busy_.set(false);
}

}  // namespace kestrova
