/*
 * Exercises the profile and edit-profile screens against scripted HTTP answers, checking the
 * requests sent, the alerts raised, the profile held in memory and the picture in the header. A
 * picture chosen on the profile page is uploaded and then written to the user's row at once. One
 * chosen on the edit page is uploaded and put into the in-memory profile, and reaches the row only
 * when the form is saved. Answers are set on the world before the app starts. Tests that loop over
 * cases start a new app each time but share one world, so recorded requests and scripted answers
 * carry over unless they are reset.
 */
#include <gtest/gtest.h>

#include "frontend/app/Root.h"
#include "frontend/runtime/testing/Harness.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// The length is given because the literal holds zero bytes: built from the pointer alone, the
// string would end after 8 bytes instead of 16.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
constexpr const char* kStored = "https://cdn.test/uploads/new.png";

// The signed-in program, drawn by the real root: the header, the routes and
// the stores are the ones a student meets.
class ProfileScreens : public ::testing::Test {
 protected:
  // Sets the starting point for every test: a stored session, a complete user row and a PATCH that
  // succeeds. A test that needs another answer scripts the same method and path again before it
  // starts the app.
  ProfileScreens() {
    world.storeSession("u1", "ana@example.com");
    world.http->on("GET", "/rest/v1/users", 200,
                   nlohmann::json{{"id", "u1"},
                                  {"name", "Ana Student"},
                                  {"email", "ana@example.com"},
                                  {"role", "student"},
                                  {"phone", "+91 98765 43210"},
                                  {"bio", "Student"},
                                  {"profile_image", "https://cdn.test/uploads/old.png"}}
                       .dump());
    world.http->on("PATCH", "/rest/v1/users", 200, "[]");
  }
  std::unique_ptr<Harness> start(const std::string& path) {
    auto h = std::make_unique<Harness>(std::make_unique<Root>(world.app()), "/dashboard");
    if (path != "/dashboard") h->router().navigate(path);
    h->settle();
    return h;
  }
  // Scripts the upload endpoint's answer. It has to be called before a picture is chosen in a test
  // that expects the upload to be answered.
  void storeAs(int status, std::string body) {
    world.http->on("POST", "/upload", status, std::move(body));
  }
  // Throws with the page's markup when the button is absent, so a failure shows what was drawn
  // instead of dereferencing null. Tests call this again after each step rather than keep the
  // reference, since the button's state changes during an upload.
  static DomNode& cameraField(Harness& h) {
    auto* field = h.findByAttr("aria-label", "Change profile picture");
    if (!field) throw std::runtime_error("no camera button on " + h.html());
    return *field;
  }
  // The size argument lets the page report a length that differs from the bytes it holds, so a
  // 16-byte file can claim to be 50 MB without a test allocating that much.
  static void choose(Harness& h, const std::string& bytes = kPng,
                     std::optional<std::uint64_t> size = std::nullopt) {
    h.chooseFile(cameraField(h), "me.png", "image/png", bytes, size);
  }
  // Returns the source of the first image inside the header, or an empty string when there is
  // none. A header must be on the page, because the first match is taken unchecked.
  static std::string headerPicture(Harness& h) {
    auto* header = h.findAll([](const DomNode& n) { return n.tag == "header"; }).front();
    for (auto* img : h.findAll([&](const DomNode& n) {
           if (n.tag != "img") return false;
           // Climbs the parent chain, so the image counts however deeply it is nested in the
           // header.
           for (auto* p = n.parent; p; p = p->parent) {
             if (p == header) return true;
           }
           return false;
         })) {
      return *img->attr("src");
    }
    return "";
  }
  // The profile's writes; the dashboard the tests start on writes its streak.
  std::vector<HttpRequest> userWrites() const {
    std::vector<HttpRequest> out;
    for (auto& r : world.http->requestsTo("/rest/v1/users")) {
      // Loading the profile uses the same path, so the method is checked to leave reads out. The
      // body check then drops the streak write, which would otherwise upset the exact counts in
      // the tests.
      if (r.method == "PATCH" && r.body.find("streak_count") == std::string::npos) out.push_back(r);
    }
    return out;
  }
  // Needs a loaded user, as the stored value is dereferenced directly. Tests call it after the app
  // has settled.
  const UserProfile& profile() const { return *world.session->user.peek(); }

  FrameWorld world;
};

// ---- Profile -----------------------------------------------------------------

TEST_F(ProfileScreens, ProfileShowsTheStudentAndLeadsToEveryScreen) {
  auto h = start("/profile");
  EXPECT_NE(h->findByText("Ana Student"), nullptr);
  EXPECT_NE(h->findByText("ana@example.com"), nullptr);
  EXPECT_NE(h->findByText("Manage your account"), nullptr);
  EXPECT_EQ(h->findByAttr("title", "Day streak"), nullptr);
  // The version row shows its value twice and leads nowhere.
  EXPECT_EQ(h->findAll([](const DomNode& n) { return n.isText && n.text == "7.5.0"; }).size(), 2u);
  // The button's name would be the label and value run together without a space. Finding no such
  // button shows that the row cannot be pressed.
  EXPECT_TRUE(h->findAllByRole("button", "Version7.5.0").empty());

  struct Case {
    const char* label;
    const char* path;
  } cases[] = {
      {"Edit Profile", "/editprofile"},
      {"Personal Information", "/editprofile"},
      {"Change Password", "/resetpassword"},
      {"Help & Support", "/help"},
      {"FAQ", "/faq"},
      {"Terms of Service", "/termsofservice"},
      {"Privacy Policy", "/privacypolicy"},
      {"About Us", "/aboutus"},
  };
  // Each click leaves the profile, so the loop goes back there before it looks for the next label.
  // Two of the labels share the edit screen as their target.
  for (const auto& c : cases) {
    h->click(h->getByText(c.label));
    EXPECT_EQ(h->router().current().path, c.path) << c.label;
    h->router().navigate("/profile");
    h->settle();
  }
}

TEST_F(ProfileScreens, ProfileStandsInForAMissingNameAndEmail) {
  world.http->on("GET", "/rest/v1/users", 200, R"({"id":"u1","role":"student"})");
  world.sessionStorage->setItem("sb-127-auth-token", testing::sessionJson("u1", "", ""));
  auto h = start("/profile");
  EXPECT_NE(h->findByText("User Name"), nullptr);
  EXPECT_NE(h->findByText("student@example.com"), nullptr);
}

TEST_F(ProfileScreens, NewPictureOnTheProfileIsStoredAndShownAtOnce) {
  storeAs(200, nlohmann::json{{"url", kStored}}.dump());
  auto h = start("/profile");
  // Holding the wire keeps the upload unfinished, so the busy state can be inspected. Releasing it
  // and settling lets the upload and the row write complete before the final checks.
  world.wire->pause();
  choose(*h);
  // While it travels: a spinner instead of the camera, no second choice,
  // and the progress of the upload.
  EXPECT_NE(cameraField(*h).attr("disabled"), nullptr);
  EXPECT_NE(h->findByAttr("class", "spinner-small"), nullptr);
  EXPECT_NE(h->findByText("Uploading 0%"), nullptr);
  EXPECT_EQ(*h->getByRole("progressbar", "Picture upload").attr("aria-valuenow"), "0");
  world.wire->release();
  h->settle();

  auto uploads = world.http->requestsTo("/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].header("Authorization"), "Bearer access-u1");
  // The search string joins the part's headers, the blank line and the raw bytes, so the file must
  // follow its headers directly and unaltered, zero bytes included.
  EXPECT_NE(uploads[0].body.find("filename=\"me.png\"\r\nContent-Type: image/png\r\n\r\n" + kPng),
            std::string::npos);
  EXPECT_NE(uploads[0].body.find("name=\"folder\"\r\n\r\nlms_avatars\r\n"), std::string::npos);
  auto writes = userWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NE(writes[0].url.find("id=eq.u1"), std::string::npos);
  // The whole body is compared, so this write may carry the picture alone. Sending the name or
  // phone along with it would fail here.
  EXPECT_EQ(nlohmann::json::parse(writes[0].body), (nlohmann::json{{"profile_image", kStored}}));
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Profile picture updated!"});
  EXPECT_EQ(profile().profileImage, kStored);
  EXPECT_EQ(headerPicture(*h), kStored);
  EXPECT_EQ(cameraField(*h).attr("disabled"), nullptr);
  EXPECT_EQ(h->findByText("Uploading 0%"), nullptr);
  EXPECT_TRUE(h->files.empty());  // the page was told to let the file go
}

TEST_F(ProfileScreens, FailedPictureOnTheProfileKeepsTheOldOne) {
  const std::string generic = "Failed to upload image. Please try again.";
  // The cases cover failure at both stages. An error status gives the generic alert, and a reason
  // is added after a blank line only when the answer has an "error" member: the 500 answer's
  // "detail" is not shown. A 200 without a usable address also counts as a failure. In the last
  // case the upload works but the row write is refused.
  struct Case {
    int status;
    const char* body;
    int usersStatus;
    std::string alert;
    bool uploaded;
  } cases[] = {
      {413, "<html>Request Entity Too Large</html>", 200, generic, true},
      {500, R"({"detail":"boom"})", 200, generic, true},
      {415, R"({"error":"Only PNG, JPEG, WebP and GIF pictures are accepted"})", 200,
       generic + "\n\nOnly PNG, JPEG, WebP and GIF pictures are accepted", true},
      {200, R"({"stored":true})", 200, generic, true},
      // Stored by the endpoint, but the row refused the new address.
      {200, R"("https://cdn.test/uploads/x.png")", 403, generic, true},
  };
  for (const auto& c : cases) {
    world.http->clearRequests();
    storeAs(c.status, c.body);
    // Set on every pass because the previous answer would otherwise stay in force in the shared
    // world.
    world.http->on("PATCH", "/rest/v1/users", c.usersStatus,
                   c.usersStatus == 200 ? "[]" : R"({"message":"permission denied"})");
    auto h = start("/profile");
    choose(*h);
    EXPECT_EQ(h->alerts, std::vector<std::string>{c.alert}) << c.status << " " << c.body;
    EXPECT_EQ(profile().profileImage, "https://cdn.test/uploads/old.png");
    EXPECT_EQ(headerPicture(*h), "https://cdn.test/uploads/old.png");
    // A write is attempted only once the upload has yielded an address. That gives one refused
    // write in the 403 case and none in the others.
    EXPECT_EQ(userWrites().size(), c.usersStatus == 200 ? 0u : 1u) << c.body;
    EXPECT_EQ(cameraField(*h).attr("disabled"), nullptr);
  }
}

TEST_F(ProfileScreens, UnsuitableFilesAreRefusedBeforeTheyTravel) {
  // The limit is 5 * 1024 * 1024 = 5242880 bytes, and the second case reports 5242881, one byte
  // too many. The third reports 4096 bytes but holds 16, so it passes the size check and fails
  // when it is read.
  struct Case {
    std::string bytes;
    std::optional<std::uint64_t> reportedSize;
    std::string reason;
  } cases[] = {
      // A 50 MB picture: refused by its size, never read from the page.
      {kPng, 50ull * 1024 * 1024, "The picture is larger than 5 MB. Please choose a smaller one."},
      {kPng, 5ull * 1024 * 1024 + 1,
       "The picture is larger than 5 MB. Please choose a smaller one."},
      // The file shrank (or went away) after it was chosen.
      {kPng, 4096, "The chosen file could not be read."},
  };
  for (const auto& c : cases) {
    world.http->clearRequests();
    auto h = start("/profile");
    choose(*h, c.bytes, c.reportedSize);
    EXPECT_EQ(h->alerts,
              std::vector<std::string>{"Failed to upload image. Please try again.\n\n" + c.reason});
    EXPECT_TRUE(world.http->requestsTo("/upload").empty());
    EXPECT_TRUE(userWrites().empty());
    EXPECT_TRUE(h->files.empty());
    // Only the oversized cases must be turned away before reading. The short file is found out by
    // reading it, so no such claim is made for it.
    if (c.reportedSize > 5ull * 1024 * 1024) {
      EXPECT_TRUE(h->callsNamed("readfile").empty());
    }
  }
}

TEST_F(ProfileScreens, ChoosingNothingDoesNothing) {
  auto h = start("/profile");
  // The event is fired directly because the choose helper always supplies a file, while this case
  // needs a change event with an empty list.
  h->fire(cameraField(*h), "change", {{"value", ""}, {"files", nlohmann::json::array()}});
  EXPECT_TRUE(h->alerts.empty());
  EXPECT_TRUE(world.http->requestsTo("/upload").empty());
}

TEST_F(ProfileScreens, LargePicturesAreReadInPartsTheBridgeCarries) {
  // The answer here is a bare JSON string. Other tests send an object with "url" or "secure_url",
  // and all three forms must yield the address.
  storeAs(200, nlohmann::json(kStored).dump());
  // The size is 3145745 bytes. Six parts of 524288 bytes cover 3145728 of them and a seventh
  // carries the last 17, which is why seven reads are expected below.
  std::string big(3 * 1024 * 1024 + 17, 'x');
  // Overwrites the first 16 bytes with the same number of bytes, so the total length and the count
  // of reads stay as calculated.
  big.replace(0, kPng.size(), kPng);
  auto h = start("/profile");
  choose(*h, big);
  auto reads = h->callsNamed("readfile");
  ASSERT_EQ(reads.size(), 7u);
  for (const auto& call : reads)
    EXPECT_LE(call["args"]["length"].get<std::uint64_t>(), 512u * 1024);
  auto uploads = world.http->requestsTo("/upload");
  ASSERT_EQ(uploads.size(), 1u);
  // The complete content must appear in one piece, so a part lost between reading and sending
  // would be noticed.
  EXPECT_NE(uploads[0].body.find(big), std::string::npos);
  EXPECT_EQ(profile().profileImage, kStored);
}

// ---- Edit profile ------------------------------------------------------------

class EditProfile : public ProfileScreens {
 protected:
  std::unique_ptr<Harness> open() {
    auto h = start("/profile");
    h->click(h->getByText("Edit Profile"));
    return h;
  }
  static DomNode& name(Harness& h) { return h.getByRole("textbox", "Enter your full name"); }
  static DomNode& phone(Harness& h) { return h.getByRole("textbox", "Enter your phone number"); }
  static DomNode& bio(Harness& h) { return h.getByRole("textbox", "Student, Developer, etc."); }
  // Submits the form itself instead of clicking the button, so a test can ask for a second save
  // while the button is disabled. The page must contain a form, as the first match is used
  // unchecked.
  static void save(Harness& h) {
    h.submit(*h.findAll([](const DomNode& n) { return n.tag == "form"; }).front());
  }
};

TEST_F(EditProfile, FormStartsFromTheProfileAndTheEmailCannotChange) {
  auto h = open();
  EXPECT_EQ(name(*h).value(), "Ana Student");
  EXPECT_EQ(phone(*h).value(), "+91 98765 43210");
  EXPECT_EQ(bio(*h).value(), "Student");
  // Finding the field by its value also proves that the stored address was filled in, since taking
  // the first match requires one to exist.
  auto* email = h->findAll([](const DomNode& n) {
                   return n.tag == "input" && n.value() == "ana@example.com";
                 }).front();
  EXPECT_NE(email->attr("readonly"), nullptr);
  EXPECT_NE(h->findByText("Email address cannot be modified."), nullptr);
  EXPECT_NE(h->findByText("Tap photo to change"), nullptr);
}

TEST_F(EditProfile, SaveStoresTheTrimmedFormAndGoesBack) {
  // The stored object is compared in full, so a save sends exactly these four members, including
  // the unchanged picture address. In the second case the three spaces in the phone field trim
  // down to an empty text.
  struct Case {
    const char* name;
    const char* phone;
    const char* bio;
    nlohmann::json stored;
  } cases[] = {
      {"  Ana Maria  ",
       " 98765 43210 ",
       "  Developer ",
       {{"name", "Ana Maria"},
        {"phone", "98765 43210"},
        {"bio", "Developer"},
        {"profile_image", "https://cdn.test/uploads/old.png"}}},
      // Phone and bio may be left empty; they are stored as empty texts.
      {"Ana",
       "   ",
       "",
       {{"name", "Ana"},
        {"phone", ""},
        {"bio", ""},
        {"profile_image", "https://cdn.test/uploads/old.png"}}},
  };
  for (const auto& c : cases) {
    // Without this the second pass would also see the first pass's write and find two where it
    // expects one.
    world.http->clearRequests();
    auto h = open();
    h->input(name(*h), c.name);
    h->input(phone(*h), c.phone);
    h->input(bio(*h), c.bio);
    save(*h);
    auto writes = userWrites();
    ASSERT_EQ(writes.size(), 1u) << c.name;
    EXPECT_NE(writes[0].url.find("id=eq.u1"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(writes[0].body), c.stored);
    EXPECT_EQ(h->alerts, std::vector<std::string>{"Profile updated successfully"});
    EXPECT_EQ(h->router().current().path, "/profile");
    EXPECT_EQ(profile().name, c.stored["name"].get<std::string>());
    EXPECT_EQ(profile().phone, c.stored["phone"].get<std::string>());
    EXPECT_EQ(profile().bio, c.stored["bio"].get<std::string>());
    EXPECT_NE(h->findByText(c.stored["name"].get<std::string>()), nullptr);
  }
}

TEST_F(EditProfile, BadInputIsRefusedWithAClearMessageAndNothingStored) {
  // Each row breaks one rule, and the alert must be that rule's message alone. The long phone
  // number uses only permitted characters but has 25 of them against a limit of 20, and the bio is
  // one character over its limit. A name made of blanks counts as missing, so it is trimmed before
  // the check.
  struct Case {
    std::string name;
    std::string phone;
    std::string bio;
    const char* message;
  } cases[] = {
      {"", "", "", "Name is required"},
      {"   \t ", "123", "", "Name is required"},
      {std::string(500, 'a'), "", "", "Name can be at most 100 characters long"},
      {"<b>Ana</b>", "", "", "Name cannot contain the characters < or >"},
      {"Ana<script>alert(1)</script>", "", "", "Name cannot contain the characters < or >"},
      {"Ana", "98765 abcde", "", "Phone number can only contain digits, spaces, +, - and brackets"},
      {"Ana", "+91 (98765) 43210 000 111", "", "Phone number can be at most 20 characters long"},
      {"Ana", "", std::string(501, 'b'), "Bio can be at most 500 characters long"},
  };
  for (const auto& c : cases) {
    auto h = open();
    h->input(name(*h), c.name);
    h->input(phone(*h), c.phone);
    h->input(bio(*h), c.bio);
    save(*h);
    EXPECT_EQ(h->alerts, std::vector<std::string>{c.message}) << c.name << " / " << c.phone;
    // The requests are not cleared between passes, so this covers the earlier cases too: no
    // refused input may have written anything so far.
    EXPECT_TRUE(userWrites().empty());
    EXPECT_EQ(profile().name, "Ana Student");
    EXPECT_EQ(h->router().current().path, "/editprofile");
    EXPECT_EQ(name(*h).value(), c.name);  // the form keeps what was typed
  }
}

TEST_F(EditProfile, RefusedSaveKeepsTheForm) {
  struct Case {
    int status;
    const char* body;
    const char* alert;
  } cases[] = {
      {403, R"({"message":"new row violates row-level security policy"})",
       "new row violates row-level security policy"},
      // Whatever the client makes of a bare failure, the student reads it.
      {500, "", nullptr},
  };
  for (const auto& c : cases) {
    world.http->on("PATCH", "/rest/v1/users", c.status, c.body);
    auto h = open();
    h->input(name(*h), "Ana Maria");
    save(*h);
    ASSERT_EQ(h->alerts.size(), 1u);
    // A null alert leaves the wording open. The size check before it still demands exactly one
    // message and makes the index valid.
    if (c.alert) {
      EXPECT_EQ(h->alerts[0], c.alert);
    }
    EXPECT_EQ(h->router().current().path, "/editprofile");
    EXPECT_EQ(name(*h).value(), "Ana Maria");
    // The profile in memory takes the new name only after the server accepts it, so a refused save
    // leaves it as loaded while the form keeps the typed name.
    EXPECT_EQ(profile().name, "Ana Student");
    EXPECT_EQ(h->getByRole("button", "Save Changes").attr("disabled"), nullptr);
  }
}

TEST_F(EditProfile, SaveShowsItsSpinnerAndTakesOneClick) {
  auto h = open();
  // With the wire held, the first save is still pending when the second arrives, which is the
  // moment a duplicate write could slip through.
  world.wire->pause();
  save(*h);
  save(*h);
  EXPECT_NE(h->getByRole("button", "Save Changes").attr("disabled"), nullptr);
  world.wire->release();
  h->settle();
  // Counted after the release and settling, when a second queued write would have gone out as
  // well.
  EXPECT_EQ(userWrites().size(), 1u);
}

TEST_F(EditProfile, NewPictureReplacesTypedTextAndWaitsForSave) {
  storeAs(200, nlohmann::json{{"secure_url", kStored}}.dump());
  auto h = open();
  h->input(name(*h), "Typed but not saved");
  choose(*h);
  // Success is silent here, unlike on the profile page, because nothing has been stored in the row
  // yet.
  EXPECT_TRUE(h->alerts.empty());
  // The form follows the profile, which now has the picture: what was typed
  // gives way to the stored values.
  EXPECT_EQ(name(*h).value(), "Ana Student");
  EXPECT_EQ(profile().profileImage, kStored);
  EXPECT_EQ(headerPicture(*h), kStored);
  EXPECT_TRUE(userWrites().empty());

  save(*h);
  auto writes = userWrites();
  ASSERT_EQ(writes.size(), 1u);
  // The save picks up the picture from the earlier upload, which is how the new address finally
  // reaches the row.
  EXPECT_EQ(nlohmann::json::parse(writes[0].body)["profile_image"], kStored);
}

TEST_F(EditProfile, PictureLeftUnsavedStaysForThisRunOnly) {
  storeAs(200, nlohmann::json(kStored).dump());
  auto h = open();
  choose(*h);
  // Leaving without saving does not restore the old picture in memory. The row still has the old
  // address, as no write was made, so a later start would load that one again.
  h->click(h->getByRole("button", "Back"));
  EXPECT_EQ(h->router().current().path, "/profile");
  EXPECT_EQ(profile().profileImage, kStored);
  EXPECT_TRUE(userWrites().empty());
}

TEST_F(EditProfile, FailedPictureChangesNothing) {
  // The base message is shorter than on the profile page, but a reason is added in the same way.
  // The empty object and the plain text offer no "error" member, so those two show the base
  // message only.
  struct Case {
    int status;
    const char* body;
    const char* alert;
  } cases[] = {
      {500, "{}", "Failed to upload image"},
      {413, "Too large", "Failed to upload image"},
      {415, R"({"error":"Only PNG, JPEG, WebP and GIF pictures are accepted"})",
       "Failed to upload image\n\nOnly PNG, JPEG, WebP and GIF pictures are accepted"},
  };
  for (const auto& c : cases) {
    storeAs(c.status, c.body);
    auto h = open();
    h->input(name(*h), "Still typed");
    choose(*h);
    EXPECT_EQ(h->alerts, std::vector<std::string>{c.alert});
    // A failed upload does not change the profile, so the form is not refilled from it and the
    // typed name survives. After a successful upload it would be replaced.
    EXPECT_EQ(name(*h).value(), "Still typed");
    EXPECT_EQ(profile().profileImage, "https://cdn.test/uploads/old.png");
  }
}

}  // namespace
}  // namespace kestrova
