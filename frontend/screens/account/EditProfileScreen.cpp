/*
 * Shows an editable copy of the signed-in profile and writes it to the "users" table on request.
 * Each keystroke goes through edit() into typed_, stored with the profile it was typed over, and
 * shownForm() chooses between that draft and the profile. save() trims and checks the values,
 * writes the row, then brings the session up to date. A new picture takes its own path through
 * changePicture(), which changes the session at once and leaves the row to save(). Each of the two
 * coroutines turns away a second run while one is in progress.
 */
#include "frontend/screens/account/EditProfileScreen.h"

#include <cstdio>

#include "frontend/format/TextScan.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/Validation.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {
namespace {

using Form = EditProfileScreen::Form;

constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxPhone = 20;
constexpr std::size_t kMaxBio = 500;

// Missing profile fields become empty strings, so the form does not tell "never set" from
// "cleared".
Form formOf(const UserProfile& profile) {
  return Form{profile.name.value_or(""), profile.email.value_or(""), profile.phone.value_or(""),
              profile.bio.value_or(""), profile.profileImage.value_or("")};
}

std::string trimmed(const std::string& text) {
  return std::string(format::trimWhitespace(text));
}

// Accepts ASCII only; each byte of a multi-byte character fails the test.
bool isPhoneCharacter(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '(' || c == ')';
}

// What keeps the trimmed form from being stored, in the words shown to the
// student; nothing when it may be saved. Names are shown across the program
// and to support staff, so they stay short and free of markup.
std::optional<std::string> problemWith(const Form& form) {
  // Checks stop at the first problem, so one message is shown at a time. A name made only of
  // spaces arrives here already trimmed to nothing.
  if (form.name.empty()) return "Name is required";
  // Asking for one more than the limit turns "at least" into "too many": 100 characters pass and
  // 101 are refused.
  if (account::hasAtLeastCharacters(form.name, kMaxName + 1)) {
    return "Name can be at most " + std::to_string(kMaxName) + " characters long";
  }
  if (form.name.find_first_of("<>") != std::string::npos) {
    return "Name cannot contain the characters < or >";
  }
  for (char c : form.phone) {
    if (!isPhoneCharacter(c)) {
      return "Phone number can only contain digits, spaces, +, - and brackets";
    }
  }
  // Bytes can stand for characters here because the loop above has let only ASCII through. An
  // empty number passes both checks, so the phone is optional.
  if (form.phone.size() > kMaxPhone) {
    return "Phone number can be at most " + std::to_string(kMaxPhone) + " characters long";
  }
  if (account::hasAtLeastCharacters(form.bio, kMaxBio + 1)) {
    return "Bio can be at most " + std::to_string(kMaxBio) + " characters long";
  }
  return std::nullopt;
}

// The email is left out because the form shows it read-only. The picture's address is included,
// which is how an earlier upload reaches the row.
Json columnsOf(const Form& form) {
  return Json{{"name", form.name},
              {"phone", form.phone},
              {"bio", form.bio},
              {"profile_image", form.picture}};
}
// The session's counterpart of columnsOf(). A field added to one belongs in the other too, or the
// session and the stored row drift apart after a save.
UserProfileUpdate updateOf(const Form& form) {
  return UserProfileUpdate{.name = Text(form.name),
                           .profileImage = Text(form.picture),
                           .phone = Text(form.phone),
                           .bio = Text(form.bio)};
}
UserProfileUpdate newPicture(const std::string& address) {
  return UserProfileUpdate{.profileImage = Text(address)};
}

}  // namespace

EditProfileScreen::EditProfileScreen(AppContext app) : app_(app) {}

Form EditProfileScreen::shownForm() const {
  const auto& user = app_.session.user();
  const auto& typed = typed_();
  if (!user) return {};
  // The whole profile is compared, not just its id. Typing "Anna" over "Ann" stores the old
  // profile with the draft; once a save puts "Anna" into the session the pair no longer matches
  // and the profile's values show, so save() need not clear typed_.
  if (typed && typed->first == *user) return typed->second;
  return formOf(*user);
}

void EditProfileScreen::edit(std::string Form::*field, const std::string& value) {
  const auto& user = app_.session.user.peek();
  if (!user) return;
  const auto& typed = typed_.peek();
  // Continues from the current draft if it still applies, otherwise from the profile, so changing
  // one field keeps what was typed in the others.
  Form next = typed && typed->first == *user ? typed->second : formOf(*user);
  next.*field = value;
  typed_.set(std::pair(*user, std::move(next)));
}

// Wrapping the control in the label ties the two together without an id, so a click on the caption
// focuses the input.
Element EditProfileScreen::field(const char* caption, Icon which, Element control) {
  return label()
      .cls("ep-field")
      .add(span().cls("ep-caption").text(caption),
           span().cls("ep-control").add(icon(which, 18), std::move(control)));
}

Element EditProfileScreen::render() {
  const Form values = shownForm();
  const auto& user = app_.session.user();
  // While the name field is empty the avatar falls back to the profile's name: clearing "Ann"
  // still passes "Ann" to it.
  const std::string shownName = !values.name.empty() ? values.name
                                : user               ? user->name.value_or("")
                                                     : "";
  bool saving = saving_();
  // The pointer to member tells the shared input handler which field of the form to change.
  auto textField = [this](std::string Form::*member, const std::string& value,
                          const char* placeholder, const char* type, const char* autocomplete) {
    return input(type)
        .attr("placeholder", placeholder)
        .attr("autocomplete", autocomplete)
        .value(value)
        .onInput([this, member](const std::string& v) { edit(member, v); });
  };
  auto submit = el("button").attr("type", "submit").cls("btn-primary ep-save");
  // Stops a second press on the page itself; save() checks saving_ again on its own.
  if (saving) submit.attr("disabled", "").attr("aria-busy", "true");
  submit.add(saving ? span().cls("spinner-small") : icon(Icon::Check, 20),
             span().text("Save Changes"));

  // The form's novalidate attribute turns off the browser's own checks, so problems are reported
  // in the words of problemWith().
  return div().add(
      component<PageHeader>(app_, HeaderOptions{.title = "Edit Profile", .showBack = true}),
      el("main").cls("ep-page").add(
          div()
              .cls("ep-picture")
              .add(div()
                       .cls("profile-picture accent")
                       .add(component<Avatar>(AvatarProps{
                                .picture = values.picture, .name = shownName, .size = 104}),
                            picture_.cameraButton([this](account::ChosenFile file) {
                              // The callback cannot await, so spawn() starts the upload, and the
                              // file is moved into the coroutine because the callback returns
                              // before it ends.
                              spawn(changePicture(std::move(file)));
                            })),
                   div()
                       .cls("ep-picture-side")
                       .add(p().cls("ep-hint").text("Tap photo to change"), picture_.progress())),
          form()
              .cls("ep-form")
              .attr("novalidate", "")
              .onSubmit([this] { spawn(save()); })
              .add(field(
                       "Full Name", Icon::User,
                       textField(&Form::name, values.name, "Enter your full name", "text", "name")),
                   div()
                       .cls("ep-field")
                       .add(field(
                                "Email Address", Icon::Mail,
                                input("email").attr("readonly", "").cls("dim").value(values.email)),
                            p().cls("ep-note").text("Email address cannot be modified.")),
                   field("Phone Number", Icon::Phone,
                         textField(&Form::phone, values.phone, "Enter your phone number", "tel",
                                   "tel")),
                   field("Bio", Icon::Briefcase,
                         textField(&Form::bio, values.bio, "Student, Developer, etc.", "text",
                                   "off")),
                   std::move(submit))));
}

Task<void> EditProfileScreen::save() {
  const auto& user = app_.session.user.peek();
  if (!user || saving_.peek()) co_return;
  // Copied before the first co_await, since user refers into the session, whose profile may change
  // while this coroutine is suspended.
  const std::string studentId = user->id;
  // Trimming works on a local copy, so the fields keep their spaces when a check fails.
  Form values = shownForm();
  values.name = trimmed(values.name);
  values.phone = trimmed(values.phone);
  values.bio = trimmed(values.bio);
  if (auto problem = problemWith(values)) {
    co_await ui().alert(*problem);
    co_return;
  }
  // No path suspends between the check of saving_ at the top and this line and then carries on, so
  // two saves cannot both get through.
  saving_.set(true);
  auto written = co_await app_.backend.from("users").update(columnsOf(values)).eq("id", studentId);
  if (written) {
    // The session changes only once the row is written, so a failed write leaves it as it was.
    // saving_ stays set until the message is dismissed, which keeps the button disabled meanwhile.
    app_.session.updateProfile(updateOf(values));
    co_await ui().alert("Profile updated successfully");
    saving_.set(false);
    router().back();
    co_return;
  }
  std::fprintf(stderr, "Failed to update the profile: %s\n", written.error().message.c_str());
  std::string message = written.error().message.empty() ? std::string("Failed to update profile")
                                                        : written.error().message;
  co_await ui().alert(std::move(message));
  // The draft is untouched on this path, so the student can try again without retyping.
  saving_.set(false);
}

Task<void> EditProfileScreen::changePicture(account::ChosenFile file) {
  if (!app_.session.user.peek() || picture_.uploading()) co_return;
  // Called before the upload suspends, so the check above can turn away a second picture chosen
  // meanwhile.
  picture_.begin();
  auto address = co_await picture_.upload(ui(), app_.backend, std::move(file));
  if (address) {
    // The form follows the profile, so it shows the new picture too. The
    // row is written only when the student saves.
    app_.session.updateProfile(newPicture(address.value()));
  } else {
    std::string message = account::uploadFailureText("Failed to upload image", address.error());
    co_await ui().alert(std::move(message));
  }
  // Reached after success and failure alike; on failure it waits until the message has been
  // dismissed.
  picture_.end();
}

}  // namespace kestrova
