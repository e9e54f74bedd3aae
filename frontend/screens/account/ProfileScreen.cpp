/*
 * Shows the signed-in user's picture, name and e-mail above two lists of links, and lets the user
 * replace the picture. card and groups build the page from the session's user and from fixed rows.
 * A file chosen on the camera button goes to changePicture, which uploads it, writes its address
 * to the user's row and then updates the session. picture_ holds the upload's state, which the
 * card displays meanwhile.
 */
#include "frontend/screens/account/ProfileScreen.h"

#include <cstdio>

#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/InfoPage.h"
#include "frontend/screens/account/ProfileRow.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {
namespace {

// Shown for an account whose e-mail is not known (yet).
constexpr const char* kNoEmail = "student@example.com";

// The change as the users table takes it; newPicture is the same change for the session's copy of
// the profile. Both must carry the same address.
Json pictureColumn(const std::string& address) {
  return Json{{"profile_image", address}};
}
UserProfileUpdate newPicture(const std::string& address) {
  return UserProfileUpdate{.profileImage = Text(address)};
}

// A titled block of rows. The caller marks the final row with isLast; nothing here works it out.
Element group(const char* heading, std::vector<Element> rows) {
  return el("section")
      .cls("profile-group")
      .add(h3().cls("profile-group-title").text(heading),
           div().cls("profile-group-rows").add(std::move(rows)));
}

}  // namespace

ProfileScreen::ProfileScreen(AppContext app) : app_(app) {}

Element ProfileScreen::render() {
  return div().add(component<PageHeader>(app_, HeaderOptions{.title = "Profile",
                                                             .subtitle = "Manage your account",
                                                             .showStreak = false}),
                   el("main").cls("profile-page").add(card(), groups()));
}

Element ProfileScreen::card() {
  const auto& user = app_.session.user();
  // A missing user and a missing name both end as an empty string. The placeholder is put in only
  // for the heading below, so the avatar receives the real, possibly empty, name.
  std::string name = user ? user->name.value_or("") : "";
  std::string email = user ? user->email.value_or("") : "";
  std::string picture = user ? user->profileImage.value_or("") : "";
  return div()
      .cls("profile-card")
      .add(div()
               .cls("profile-picture")
               .add(div().cls("profile-glow"),
                    component<Avatar>(AvatarProps{.picture = picture, .name = name, .size = 96}),
                    picture_.cameraButton([this](account::ChosenFile file) {
                      spawn(changePicture(std::move(file)));
                    })),
           div()
               .cls("profile-identity")
               .add(h2().cls("profile-name").text(name.empty() ? "User Name" : name),
                    p().cls("profile-email").text(email.empty() ? kNoEmail : email),
                    picture_.progress(),
                    button().cls("profile-edit").text("Edit Profile").onClick([this] {
                      router().navigate("/editprofile");
                    })));
}

Element ProfileScreen::groups() {
  using account::profileRow;
  // Makes a click handler for a route. Only the pointer to the path is captured, so the path has
  // to outlive the row, as the string literals passed below do.
  auto go = [this](const char* path) { return [this, path] { router().navigate(path); }; };
  std::vector<Element> settings;
  settings.push_back(profileRow({.icon = Icon::User,
                                 .color = "#3b82f6",
                                 .text = "Personal Information",
                                 .onClick = go("/editprofile")}));
  settings.push_back(profileRow({.icon = Icon::Lock,
                                 .color = "#f59e0b",
                                 .text = "Change Password",
                                 .onClick = go("/resetpassword")}));
  settings.push_back(profileRow({.icon = Icon::CircleHelp,
                                 .color = "#f43f5e",
                                 .text = "Help & Support",
                                 .onClick = go("/help")}));
  settings.push_back(profileRow({.icon = Icon::MessageCircle,
                                 .color = "#8b5cf6",
                                 .text = "FAQ",
                                 .onClick = go("/faq"),
                                 .isLast = true}));
  std::vector<Element> info;
  // Without an onClick this row is a plain div. With a value and the arrow hidden, the version
  // stands under the label and again at the right.
  info.push_back(profileRow({.icon = Icon::Info,
                             .color = "#64748b",
                             .text = "Version",
                             .subtext = std::string(account::kPlatformVersion),
                             .hideChevron = true}));
  info.push_back(profileRow({.icon = Icon::FileText,
                             .color = "#10b981",
                             .text = "Terms of Service",
                             .onClick = go("/termsofservice")}));
  info.push_back(profileRow({.icon = Icon::Shield,
                             .color = "#f59e0b",
                             .text = "Privacy Policy",
                             .onClick = go("/privacypolicy")}));
  info.push_back(profileRow({.icon = Icon::Info,
                             .color = "#3b82f6",
                             .text = "About Us",
                             .onClick = go("/aboutus"),
                             .isLast = true}));
  return div()
      .cls("profile-groups")
      .add(group("Account Settings", std::move(settings)), group("App Info", std::move(info)));
}

// Runs upload, database write and session update in that order, each only if the one before
// succeeded, so the session does not show a picture that the user's row lacks. If the write fails,
// the uploaded file exists but the profile keeps its former address.
Task<void> ProfileScreen::changePicture(account::ChosenFile file) {
  const auto& user = app_.session.user.peek();
  // Without a user there is no row to write, and a second choice during a running upload is
  // dropped.
  if (!user || picture_.uploading()) co_return;
  // Copied before the first await: the session's user may change while the upload runs, and the
  // write must still go to the account that chose the picture.
  const std::string studentId = user->id;
  // Comes before the first await, so that the uploading() test above already stops a second call.
  picture_.begin();
  auto address = co_await picture_.upload(ui(), app_.backend, std::move(file));
  // Gathers both steps into one outcome: the upload's error if that failed, otherwise success
  // until the write below replaces it with its own error.
  Result<void> stored = address ? Result<void>(Ok{}) : Result<void>(address.error());
  if (address) {
    // The eq filter limits the update to this user's row.
    auto written = co_await app_.backend.from("users")
                       .update(pictureColumn(address.value()))
                       .eq("id", studentId);
    if (!written) stored = written.error();
  }
  if (stored) {
    app_.session.updateProfile(newPicture(address.value()));
    // One turn first, so the new picture reaches the page before the
    // blocking message box holds it still.
    co_await sleepFor(Loop::Duration(0));
    co_await ui().alert("Profile picture updated!");
  } else {
    // The log gets the error's message in every case, while the alert includes it only for a
    // refused upload.
    std::fprintf(stderr, "Failed to update the profile picture: %s\n",
                 stored.error().message.c_str());
    std::string message =
        account::uploadFailureText("Failed to upload image. Please try again.", stored.error());
    co_await ui().alert(std::move(message));
  }
  // Reached after success and failure alike, once the alert has been awaited; until then the
  // camera button stays busy. A return added after begin would have to call end too, or no further
  // picture could be chosen on this screen.
  picture_.end();
}

}  // namespace kestrova
