/*
 * Drives the login, sign-up, password reset and onboarding screens as a user would, finding
 * controls by role and label on a headless page. A FrameWorld provides the app together with a
 * faked service whose answers the tests register before they submit a form. The results are read
 * back from the recorded requests, the alerts, the toast, the session and the router. Input that a
 * screen refuses must not lead to any request, so those tests also check that none was sent.
 */
#include <gtest/gtest.h>

#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/account/LoginScreen.h"
#include "frontend/screens/account/OnboardingScreen.h"
#include "frontend/screens/account/ResetPasswordScreen.h"
#include "frontend/screens/account/SignUpScreen.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// A submit button submits its form; the headless page knows no default
// actions, so tests submit the form itself.
void submitForm(Harness& h) {
  // Takes the first form on the page; front() needs at least one, so call this only on a screen
  // that has a form.
  h.submit(*h.findAll([](const DomNode& n) { return n.tag == "form"; }).front());
}

// Returns "" when no element has the alert role. Message boxes are separate and are collected in
// the harness's `alerts`.
std::string toastText(Harness& h) {
  auto* toast = h.findByAttr("role", "alert");
  return toast ? toast->textContent() : "";
}

// ---- Login -----------------------------------------------------------------

class LoginTest : public ::testing::Test {
 protected:
  LoginTest() : h(std::make_unique<LoginScreen>(world.app()), "/login") {}
  void fill(const std::string& email, const std::string& password) {
    h.input(h.getByRole("textbox", "Email Address"), email);
    // Link mode has no password field, so the password is then ignored and the same helper serves
    // both modes.
    if (auto field = h.findAllByRole("textbox", "Password"); !field.empty()) {
      h.input(*field.front(), password);
    }
  }
  void submit() { submitForm(h); }
  void switchToLinkMode() { h.click(h.getByRole("switch", "Sign-in mode")); }

  // Must stay declared before `h`: members are built in this order, and the screen needs
  // world.app(). It also means the screen is destroyed before the world it uses.
  FrameWorld world;
  Harness h;
};

TEST_F(LoginTest, RefusesIncompleteOrMalformedInputBeforeAskingTheService) {
  struct Case {
    const char* email;
    const char* password;
    const char* toast;
  } cases[] = {
      {"", "secret", "Please enter both email and password"},
      {"ana@example.com", "", "Please enter both email and password"},
      {"   ", "secret", "Please enter a valid email address"},
      {"ana@example", "secret", "Please enter a valid email address"},
      {"ana @example.com", "secret", "Please enter a valid email address"},
  };
  for (const auto& c : cases) {
    fill(c.email, c.password);
    submit();
    EXPECT_EQ(toastText(h), c.toast) << c.email << " / " << c.password;
  }
  EXPECT_TRUE(world.http->requestsTo("/auth/v1/").empty());
}

TEST_F(LoginTest, SignsInWithTheTrimmedAddressAndThePasswordAsTyped) {
  world.acceptSignIn("u1", "ana@example.com");
  fill("  ana@example.com ", " pass word ");
  // Looked up only to check that the button has this label; the form itself is submitted below.
  h.getByRole("button", "LOG IN");
  submitForm(h);
  auto requests = world.http->requestsTo("token?grant_type=password");
  ASSERT_EQ(requests.size(), 1u);
  auto body = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(body["email"], "ana@example.com");
  // Blanks can be part of a password, so unlike the address it must reach the service untrimmed.
  EXPECT_EQ(body["password"], " pass word ");
  ASSERT_TRUE(world.session->user.peek().has_value());
  EXPECT_EQ(world.session->user.peek()->id, "u1");
  EXPECT_TRUE(h.alerts.empty());
  EXPECT_EQ(h.router().current().path, "/login");  // the root moves on, not the screen
}

TEST_F(LoginTest, ButtonReadsSendingWhileTheServiceAnswers) {
  world.acceptSignIn("u1", "ana@example.com");
  fill("ana@example.com", "secret1");
  // Holds back the service's answer so that the busy state can be observed. It has to come before
  // the submit, or the answer could arrive before the button is examined.
  world.wire->pause();
  h.getByRole("button", "LOG IN");
  submitForm(h);
  auto& button = h.getByRole("button", "SENDING...");
  // `disabled` counts by its presence: attr() gives a null pointer when the attribute is absent.
  EXPECT_NE(button.attr("disabled"), nullptr);
  world.wire->release();
  h.settle();
  EXPECT_NE(h.findByText("LOG IN"), nullptr);
}

TEST_F(LoginTest, WrongCredentialsOpenTheMessageBoxOtherFailuresTheToast) {
  struct Case {
    const char* serviceMessage;
    const char* alert;
    const char* toast;
  } cases[] = {
      {"Invalid login credentials",
       "The email or password you entered is incorrect. Please try again.", ""},
      {"User not found", "The email or password you entered is incorrect. Please try again.", ""},
      {"Email not confirmed", "", "Email not confirmed"},
  };
  // Typed once for all cases: a refusal leaves the fields as they were, so each round only submits
  // again.
  fill("ana@example.com", "wrong");
  for (const auto& c : cases) {
    // Alerts add up over the life of the harness, so each case starts with an empty list.
    h.alerts.clear();
    // Registers a new answer for the same request in every round; the test relies on the latest
    // one being used.
    world.http->on("POST", "token?grant_type=password", 400,
                   nlohmann::json{{"code", 400}, {"msg", c.serviceMessage}}.dump());
    submit();
    EXPECT_EQ(h.alerts, c.alert[0] ? std::vector<std::string>{c.alert} : std::vector<std::string>{})
        << c.serviceMessage;
    // An empty `toast` means the case makes no statement about the toast, not that none is
    // showing.
    if (c.toast[0]) {
      EXPECT_EQ(toastText(h), c.toast);
    }
    EXPECT_NE(h.findByText("LOG IN"), nullptr);  // no longer busy
  }
  EXPECT_FALSE(world.session->user.peek().has_value());
}

TEST_F(LoginTest, LinkModeNeedsOnlyTheAddress) {
  world.http->on("POST", "/auth/v1/otp", 200, "{}");
  switchToLinkMode();
  EXPECT_TRUE(h.findAllByRole("textbox", "Password").empty());
  EXPECT_EQ(*h.getByRole("switch", "Sign-in mode").attr("aria-checked"), "true");
  // The blank before the address must be trimmed here as well. The password argument goes nowhere,
  // since its field is gone.
  fill(" ana@example.com", "");
  h.getByRole("button", "SEND MAGIC LINK");
  submitForm(h);

  auto requests = world.http->requestsTo("/auth/v1/otp");
  ASSERT_EQ(requests.size(), 1u);
  auto body = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(body["email"], "ana@example.com");
  EXPECT_EQ(body["create_user"], true);
  EXPECT_EQ(h.alerts, std::vector<std::string>{
                          "We have sent a magic link to your email. Click the link in the email "
                          "to sign in instantly."});
}

TEST_F(LoginTest, ModeSwitchKeepsWhatWasTyped) {
  fill("ana@example.com", "secret1");
  // Goes to link mode and back. The password field disappears in between, so its text has to be
  // kept by the screen and not by the field.
  switchToLinkMode();
  switchToLinkMode();
  EXPECT_EQ(h.getByRole("textbox", "Email Address").value(), "ana@example.com");
  EXPECT_EQ(h.getByRole("textbox", "Password").value(), "secret1");
}

TEST_F(LoginTest, EyeButtonShowsAndHidesThePassword) {
  EXPECT_EQ(*h.getByRole("textbox", "Password").attr("type"), "password");
  // The label names what the next click will do, so it changes with the state and the button is
  // looked up anew each time.
  h.click(h.getByRole("button", "Show password"));
  EXPECT_EQ(*h.getByRole("textbox", "Password").attr("type"), "text");
  h.click(h.getByRole("button", "Hide password"));
  EXPECT_EQ(*h.getByRole("textbox", "Password").attr("type"), "password");
}

TEST_F(LoginTest, CreateAccountOpensSignUp) {
  h.click(h.getByRole("button", "Create Account"));
  EXPECT_EQ(h.router().current().path, "/signup");
  // Matched as literal text, so it must be changed together with the version the screen shows.
  EXPECT_NE(h.findByText("v6.5.1"), nullptr);
}

// ---- Sign-up -----------------------------------------------------------------

class SignUpTest : public ::testing::Test {
 protected:
  SignUpTest() : h(std::make_unique<SignUpScreen>(world.app()), "/signup") {}
  void fill(const char* name, const char* email, const char* phone, const char* password,
            const char* confirmation) {
    h.input(h.getByRole("textbox", "Full Name"), name);
    h.input(h.getByRole("textbox", "Email Address"), email);
    h.input(h.getByRole("textbox", "Phone Number (10 digits)"), phone);
    h.input(h.getByRole("textbox", "Password"), password);
    h.input(h.getByRole("textbox", "Confirm Password"), confirmation);
  }

  FrameWorld world;
  Harness h;
};

// Several rows break more than one rule, so the toast tells which check comes first: blank fields,
// then the address, the phone and last the matching passwords. The row with "ana@example", "98765"
// and "other" breaks three rules and reports only the address. "98765 4321" is ten characters long
// but has nine digits, so counting characters is not enough.
TEST_F(SignUpTest, ChecksTheFieldsInOrder) {
  struct Case {
    const char* name;
    const char* email;
    const char* phone;
    const char* password;
    const char* confirmation;
    const char* toast;
  } cases[] = {
      {"", "ana@example.com", "9876543210", "secret1", "secret1", "Please fill in all fields"},
      {"Ana", "ana@example.com", "", "secret1", "secret1", "Please fill in all fields"},
      {"Ana", "ana@example.com", "9876543210", "secret1", "", "Please fill in all fields"},
      {"Ana", "ana@example", "98765", "secret1", "other", "Please enter a valid email address"},
      {"Ana", "ana@example.com", "987654321", "secret1", "other",
       "Please enter a valid 10-digit phone number"},
      {"Ana", "ana@example.com", "98765 4321", "secret1", "secret1",
       "Please enter a valid 10-digit phone number"},
      {"Ana", "ana@example.com", "9876543210", "secret1", "secret2", "Passwords do not match"},
  };
  for (const auto& c : cases) {
    // Overwrites all five fields, so nothing carries over from the row before.
    fill(c.name, c.email, c.phone, c.password, c.confirmation);
    h.getByRole("button", "CREATE ACCOUNT");
    submitForm(h);
    EXPECT_EQ(toastText(h), c.toast) << c.name << "|" << c.email << "|" << c.phone;
  }
  EXPECT_TRUE(world.http->requestsTo("/auth/v1/").empty());
}

TEST_F(SignUpTest, CreatesTheAccountWithTrimmedValues) {
  world.http->on(
      "POST", "/auth/v1/signup", 200,
      R"({"id":"u7","email":"ana@example.com","user_metadata":{"name":"Ana","phone":"9876543210","role":"student"}})");
  world.http->on("POST", "/rest/v1/users", 201, "");
  // A name of blanks counts as filled; the phone is trimmed before its check.
  fill("  Ana  ", " ana@example.com ", " 9876543210", "p", "p");
  h.getByRole("button", "CREATE ACCOUNT");
  submitForm(h);

  auto signup = world.http->requestsTo("/auth/v1/signup");
  ASSERT_EQ(signup.size(), 1u);
  auto body = nlohmann::json::parse(signup[0].body);
  EXPECT_EQ(body["email"], "ana@example.com");
  // One character is accepted: sign-up sets no minimum length, unlike the reset screen with its
  // six.
  EXPECT_EQ(body["password"], "p");
  // The role is sent although the test never picks one, because "Student" is chosen from the
  // start. Name and phone arrive without the blanks typed around them.
  EXPECT_EQ(body["data"],
            (nlohmann::json{{"name", "Ana"}, {"phone", "9876543210"}, {"role", "student"}}));
  EXPECT_EQ(h.alerts, std::vector<std::string>{"Your account has been created successfully"});
  ASSERT_TRUE(world.session->user.peek().has_value());
}

TEST_F(SignUpTest, RefusalShowsTheServiceMessage) {
  world.http->on("POST", "/auth/v1/signup", 422, R"({"msg":"User already registered"})");
  fill("Ana", "ana@example.com", "9876543210", "secret1", "secret1");
  h.getByRole("button", "CREATE ACCOUNT");
  submitForm(h);
  // The service's own words go to the toast, and the message box stays unused.
  EXPECT_EQ(toastText(h), "User already registered");
  EXPECT_TRUE(h.alerts.empty());
}

TEST_F(SignUpTest, StudentIsTheChosenRoleAndThePhoneFieldTakesTenCharacters) {
  EXPECT_EQ(*h.getByRole("button", "Student").attr("aria-pressed"), "true");
  EXPECT_EQ(*h.getByRole("textbox", "Phone Number (10 digits)").attr("maxlength"), "10");
  h.click(h.getByRole("button", "Sign In"));
  EXPECT_EQ(h.router().current().path, "/login");
}

// ---- Password reset ------------------------------------------------------------

class ResetPasswordTest : public ::testing::Test {
 protected:
  // The session is stored and initialized before the screen is built, so the screen starts with a
  // signed-in user. That is why `h` is a pointer: a plain member would be built before this body
  // runs.
  ResetPasswordTest() {
    world.storeSession("u1", "ana@example.com");
    blockOn(world.session->initialize());
    h = std::make_unique<Harness>(std::make_unique<ResetPasswordScreen>(world.app()),
                                  "/resetpassword");
  }
  // Also submits the form, unlike the fill() of the login and sign-up fixtures.
  void fill(const char* old, const char* fresh, const char* confirmation) {
    h->input(h->getByRole("textbox", "Enter current password"), old);
    h->input(h->getByRole("textbox", "Enter new password"), fresh);
    h->input(h->getByRole("textbox", "Confirm new password"), confirmation);
    submitForm(*h);
  }

  FrameWorld world;
  std::unique_ptr<Harness> h;
};

// Blank fields are reported before length, and length before a mismatch. "12345" with no
// confirmation is therefore a blank field, "12345" twice is too short, and "123456" is long enough
// to reach the comparison with "1234567".
TEST_F(ResetPasswordTest, ChecksTheFieldsInOrder) {
  struct Case {
    const char* old;
    const char* fresh;
    const char* confirmation;
    const char* toast;
  } cases[] = {
      {"", "secret1", "secret1", "Please fill in all fields"},
      {"old", "12345", "", "Please fill in all fields"},
      {"old", "12345", "12345", "Password must be at least 6 characters"},
      {"old", "123456", "1234567", "Passwords do not match"},
  };
  for (const auto& c : cases) {
    fill(c.old, c.fresh, c.confirmation);
    EXPECT_EQ(toastText(*h), c.toast) << c.old << "|" << c.fresh << "|" << c.confirmation;
  }
  EXPECT_TRUE(world.http->requestsTo("/auth/v1/").empty());
}

TEST_F(ResetPasswordTest, WrongOldPasswordStopsWithTheServiceMessage) {
  // The old password is checked by signing in with it, so refusing the sign-in stands for a wrong
  // old password.
  world.http->on("POST", "token?grant_type=password", 400,
                 R"({"msg":"Invalid login credentials"})");
  fill("wrong", "123456", "123456");
  EXPECT_EQ(toastText(*h), "Invalid login credentials");
  // The update must not be sent once the sign-in has failed.
  EXPECT_TRUE(world.http->requestsTo("/auth/v1/user").empty());
  // The button is enabled again, so the user can correct the password and retry.
  EXPECT_EQ(h->getByRole("button", "Update Password").attr("disabled"), nullptr);
}

TEST_F(ResetPasswordTest, ConfirmsTheOldPasswordThenUpdatesAndGoesBack) {
  world.acceptSignIn("u1", "ana@example.com");
  world.http->on("PUT", "/auth/v1/user", 200, R"({"id":"u1","email":"ana@example.com"})");
  // Puts /profile beneath the reset page, so that going back after the update has a known entry to
  // land on.
  h->router().navigate("/profile");
  h->router().navigate("/resetpassword");
  h->settle();
  fill("old-secret", "123456", "123456");  // exactly six characters pass

  auto signIn = world.http->requestsTo("token?grant_type=password");
  ASSERT_EQ(signIn.size(), 1u);
  // The address was never typed on this screen; it comes from the session stored by the fixture.
  EXPECT_EQ(nlohmann::json::parse(signIn[0].body)["email"], "ana@example.com");
  EXPECT_EQ(nlohmann::json::parse(signIn[0].body)["password"], "old-secret");
  auto update = world.http->requestsTo("/auth/v1/user");
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(update[0].body)["password"], "123456");
  EXPECT_EQ(h->alerts,
            std::vector<std::string>{"Success: Your password has been updated successfully."});
  EXPECT_EQ(h->router().current().path, "/profile");
}

// Here the old password is accepted and only the update fails, so the message must come from the
// second request and no success may be announced.
TEST_F(ResetPasswordTest, RefusedUpdateShowsTheMessage) {
  world.acceptSignIn("u1", "ana@example.com");
  world.http->on("PUT", "/auth/v1/user", 422, R"({"msg":"Password is too weak"})");
  fill("old-secret", "123456", "123456");
  EXPECT_EQ(toastText(*h), "Password is too weak");
  EXPECT_TRUE(h->alerts.empty());
}

// ---- Onboarding ----------------------------------------------------------------

TEST(Onboarding, NextWalksTheSlidesAndGetStartedFinishes) {
  FrameWorld world;
  Harness h(std::make_unique<OnboardingScreen>(world.app()), "/onboarding");
  // Finds the title by its place in the markup: the first child of the second child of the one
  // slide that is not hidden. A change in the slide's layout breaks this path. It searches again
  // on each call, since a click changes which slide is shown.
  auto current = [&] { return *h.findByAttr("aria-hidden", "false")->children[1]->children[0]; };
  EXPECT_EQ(current().text, "Learn Anytime, Anywhere");
  // The first slide is already showing, so three clicks reach the fourth and last.
  for (const char* title : {"Interactive Video Lessons", "Expert Instructors", "Lifetime Access"}) {
    h.click(h.getByRole("button", "Next"));
    EXPECT_EQ(current().text, title);
  }
  // On the last slide "Get Started" takes the place of "Next".
  EXPECT_TRUE(h.findAllByRole("button", "Next").empty());
  // Reaching the last slide is not enough; the flag is stored only when the user presses "Get
  // Started".
  EXPECT_FALSE(world.local->getItem("hasOnboarded").has_value());
  h.click(h.getByRole("button", "Get Started"));
  EXPECT_EQ(world.local->getItem("hasOnboarded"), "true");
  EXPECT_EQ(h.router().current().path, "/login");
  // Login replaces the onboarding entry instead of being added after it, so going back cannot
  // reopen the slides.
  EXPECT_EQ(h.router().size(), 1u);
}

}  // namespace
}  // namespace kestrova
