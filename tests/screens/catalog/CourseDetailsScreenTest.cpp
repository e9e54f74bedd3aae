/*
 * Drives the course details screen through a scripted backend and a simulated page, from the route
 * state that opens it to the clicks that leave it. A test usually sets the backend's answers,
 * signs in, fills the store's enrolled courses and then calls open(), since the screen makes its
 * reads on opening. The outcome is checked on the page text, the router's path and state, the
 * recorded alerts and the requests sent. Loops over cases share one world and one harness, so each
 * loop resets what its checks depend on.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "frontend/format/Instant.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/catalog/CourseDetailsScreen.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using nlohmann::json;
using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// Goes into the stored session, the review rows and the expected query user_id=eq.student-1, so
// the screen can tell the student's own review from others.
constexpr const char* kStudent = "student-1";

// Shows the details screen at its address and a plain page elsewhere, as the
// route table does, so a test can open the screen with a route state.
class Outlet : public Component {
 public:
  explicit Outlet(AppContext app) : app_(app) {}
  Element render() override {
    const auto& path = router().current().path;
    if (path == "/coursedetails") return component<CourseDetailsScreen>(app_).key(path);
    return div().text("Elsewhere " + path);
  }

 private:
  AppContext app_;
};

std::string isoFromNow(std::chrono::milliseconds offset) {
  return format::formatInstant(format::nowInstant() + offset);
}

// A full chapter row with a video of 600 seconds and no lessons. Fields in `extra` replace those
// of the same key as a whole, so a null video_url takes the address away and a given lessons list
// replaces the empty one.
json chapter(std::string id, int position, json extra = json::object()) {
  json c = {{"id", id},
            {"course_id", "c1"},
            {"title", "Chapter " + id},
            {"description", "About " + id},
            {"position", position},
            {"video_url", "https://media.test/" + id + ".mp4"},
            {"duration", 600},
            {"is_demo", false},
            {"is_live", false},
            {"lessons", json::array()},
            {"attachments", json::array()}};
  c.update(extra);
  return c;
}

// The details read's answer for course c1.
json courseRow(json extra = json::object()) {
  json row = {
      {"id", "c1"},
      {"title", "Mechanics"},
      {"description", "Forces and motion."},
      {"price", 499},
      {"thumbnail_url", "https://media.test/c1.jpg"},
      {"expiry_days", nullptr},
      {"purchases_count", 12},
      {"video_subject", "Physics"},
      {"instructor_name", nullptr},
      {"is_enrollment_closed", false},
      {"instructors", {{"name", "Dr. Iyer"}, {"profile_image", nullptr}, {"bio", "Physicist."}}},
      {"teacher", {{"name", "Rohan"}, {"profile_image", nullptr}, {"bio", nullptr}}},
      {"chapters", json::array({chapter("ch1", 1), chapter("ch2", 2)})}};
  row.update(extra);
  return row;
}

json review(std::string userId, int rating, std::string comment) {
  return {{"id", "r-" + userId},
          {"course_id", "c1"},
          {"user_id", userId},
          {"rating", rating},
          {"comment", comment},
          {"created_at", "2026-03-05T10:00:00.000Z"},
          {"user", {{"name", "Reviewer " + userId}, {"profile_image", nullptr}}}};
}

// An enrolled-course record of the store for course c1.
EnrolledCourse enrolledCourse(Text expiry) {
  EnrolledCourse record;
  record.id = "c1";
  record.title = "Mechanics";
  record.enrollment = Enrollment{std::move(expiry), "2026-01-01T00:00:00.000Z"};
  return record;
}

class CourseDetailsTest : public ::testing::Test {
 protected:
  // The harness starts at /courses, which gives the screen a page to go back to. The default
  // answers are one full course, no reviews and no purchases; a later on() for the same method and
  // path takes the place of the earlier answer.
  CourseDetailsTest() : h(std::make_unique<Outlet>(world.app()), "/courses") {
    world.http->on("GET", "/rest/v1/courses", 200, courseRow().dump());
    world.http->on("GET", "/rest/v1/course_reviews", 200, "[]");
    world.http->on("GET", "/rest/v1/purchases", 200, "[]");
  }

  // The session is stored before initialize() reads it back, and settle() lets the page take up
  // the new user before the test goes on.
  void signIn() {
    world.storeSession(kStudent, "ana@example.com");
    blockOn(world.session->initialize());
    h.settle();
  }
  void enrol(Text expiry) {
    world.courses->myCourses.set(std::vector<EnrolledCourse>{enrolledCourse(std::move(expiry))});
    h.settle();
  }
  // With the default argument the screen gets an id and nothing else, so the title and chapters
  // must come from the backend or the store. settle() runs the reads to their end unless the wire
  // is paused.
  void open(json course = {{"id", "c1"}}) {
    h.router().navigate("/coursedetails", json{{"course", course}});
    h.settle();
  }
  void openTab(const char* name) { h.click(h.getByRole("tab", name)); }
  // Finds the line by its place: two levels above the certificate text lies the list, whose second
  // child is the access line. Reordering that list makes this helper read another line, even if
  // the screen is right.
  std::string accessLine() {
    return h.getByText("Certificate of completion").parent->parent->children.at(1)->textContent();
  }
  bool shows(std::string_view text) { return h.findByText(text) != nullptr; }
  // Gives null for a missing button, so a test can also check that one is absent; with several of
  // the same name it gives the first.
  DomNode* button(std::string_view name) {
    auto found = h.findAllByRole("button", name);
    return found.empty() ? nullptr : found.front();
  }
  // Submits the first form on the page directly instead of clicking its button, so the Reviews tab
  // must be open and the form shown.
  void submitReview(const std::string& comment) {
    h.input(h.getByRole("textbox", "Write your review here..."), comment);
    h.submit(*h.findAll([](const DomNode& n) { return n.tag == "form"; }).front());
  }

  // Declared before h, whose initialiser takes world.app(): members are built in this order and
  // destroyed in the reverse one, so the world outlives the page that uses it.
  FrameWorld world;
  Harness h;
};

TEST_F(CourseDetailsTest, WithoutACourseGoesStraightBack) {
  // No state, a null course and a course without an id all lack the id that a read would need, so
  // the screen leaves without asking the backend.
  for (json state :
       {json(nullptr), json{{"course", nullptr}}, json{{"course", {{"title", "x"}}}}}) {
    h.router().navigate("/coursedetails", state);
    h.settle();
    EXPECT_EQ(h.router().current().path, "/courses") << state;
  }
  EXPECT_TRUE(world.http->requestsTo("/rest/v1/courses").empty());
}

TEST_F(CourseDetailsTest, ABareIdIsFilledByTheDetailsReadAndKeptWhateverTheLookupFinds) {
  signIn();
  world.http->on("GET", "/rest/v1/purchases", 200,
                 json{{{"id", "p1"}, {"status", "success"}, {"expiry_date", nullptr}}}.dump());
  // Holds the answers back so that the first page, drawn from the bare id, can be checked before
  // the details arrive.
  world.wire->pause();
  open({{"id", "c1"}});
  EXPECT_FALSE(shows("Mechanics"));
  EXPECT_TRUE(shows("0 Lessons"));
  world.wire->release();
  h.settle();

  EXPECT_TRUE(shows("Mechanics"));
  EXPECT_TRUE(shows("2 Lessons"));
  EXPECT_TRUE(shows("Dr. Iyer"));
  // Two chapters of 600 seconds each are 1200 seconds, or 20 minutes.
  EXPECT_TRUE(shows("20m"));
  EXPECT_TRUE(shows("Resume Learning"));  // the lookup found the enrolment
  EXPECT_EQ(accessLine(), "Lifetime Access");

  auto details = world.http->requestsTo("/rest/v1/courses");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_NE(details[0].url.find("id=eq.c1"), std::string::npos);
  EXPECT_NE(details[0].url.find("instructors"), std::string::npos);
  auto lookups = world.http->requestsTo("/rest/v1/purchases");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_NE(lookups[0].url.find("user_id=eq.student-1"), std::string::npos);
  EXPECT_NE(lookups[0].url.find("status=eq.success"), std::string::npos);
}

TEST_F(CourseDetailsTest, DetailsReadWinsOverThePassedAndTheEnrolledRecord) {
  signIn();
  EnrolledCourse mine = enrolledCourse(std::nullopt);
  mine.title = "Mechanics (mine)";
  mine.rating = 3.0;
  mine.reviewsCount = 7;
  world.courses->myCourses.set(std::vector<EnrolledCourse>{mine});
  world.wire->pause();
  // Each source has its own title, and the ratings are 4.0 passed against 3.0 enrolled, so the
  // checks below tell which source won. While the wire is paused the enrolled record already
  // outranks the passed one.
  open({{"id", "c1"}, {"title", "Mechanics (passed)"}, {"rating", 4.0}, {"reviewsCount", 2}});
  EXPECT_TRUE(shows("Mechanics (mine)"));
  EXPECT_TRUE(shows("3.0"));
  world.wire->release();
  h.settle();
  EXPECT_TRUE(shows("Mechanics"));
  EXPECT_FALSE(shows("Mechanics (mine)"));
  EXPECT_TRUE(shows("3.0"));  // no read returns a rating: the enrolled record's stays
  EXPECT_TRUE(shows("(7)"));
  // Found in the student's courses: no lookup is made.
  EXPECT_TRUE(world.http->requestsTo("/rest/v1/purchases").empty());
}

TEST_F(CourseDetailsTest, AFailedDetailsReadKeepsThePassedRecord) {
  world.http->on("GET", "/rest/v1/courses", 500, R"({"message":"boom"})");
  // The price exists only in the nested raw row, so "Free" shows that the raw row still counts
  // after the failed read.
  open({{"id", "c1"}, {"title", "Passed Title"}, {"raw", {{"id", "c1"}, {"price", 0}}}});
  EXPECT_TRUE(shows("Passed Title"));
  EXPECT_TRUE(shows("Free"));
  EXPECT_TRUE(shows("Enroll Now"));
}

TEST_F(CourseDetailsTest, EnrolmentStandingFollowsTheRemainingDaysRule) {
  using std::chrono::hours;
  // The expected lines fit a remaining time rounded up to whole days: three hours past the end is
  // -0.125 day and gives 0, which still allows access, 36 hours is 1.5 and gives 2, and two days
  // past the end gives -2, which counts as expired. Without an end date the course's own
  // expiry_days words the line.
  struct Case {
    const char* name;
    Text expiry;
    json extra;
    const char* accessLine;
    const char* action;
  } cases[] = {
      {"expired three hours ago", isoFromNow(-hours(3)), json::object(), "0 days left",
       "Resume Learning"},
      {"ends in 36 hours", isoFromNow(hours(36)), json::object(), "2 days left", "Resume Learning"},
      {"expired two days ago", isoFromNow(-hours(48)), json::object(), "Access Expired",
       "Renew Access"},
      {"no end, 30-day course", std::nullopt, json{{"expiry_days", 30}}, "30 days validity",
       "Resume Learning"},
      {"no end", std::nullopt, json::object(), "Lifetime Access", "Resume Learning"},
  };
  signIn();
  for (const auto& c : cases) {
    world.http->on("GET", "/rest/v1/courses", 200, courseRow(c.extra).dump());
    // Outlet shows its plain page in between, so each case opens a new details screen, which reads
    // the answer scripted just above.
    h.router().navigate("/courses");
    h.settle();
    enrol(c.expiry);
    open();
    EXPECT_EQ(accessLine(), c.accessLine) << c.name;
    EXPECT_NE(button(c.action), nullptr) << c.name;
  }
}

// Three hours past the end still counts as 0 days left, so progress and player stay open. The
// player's state names course and chapter but no lesson, as the chapter has none.
TEST_F(CourseDetailsTest, ARecentlyExpiredEnrolmentStillPlays) {
  signIn();
  enrol(isoFromNow(-std::chrono::hours(3)));
  open();
  EXPECT_TRUE(shows("Your Progress"));
  openTab("Lessons");
  h.click(h.getByRole("button", "Chapter ch1"));
  h.click(h.getByRole("button", "Play Lesson"));
  EXPECT_EQ(h.router().current().path, "/chapterplayer");
  EXPECT_EQ(h.router().current().state, (json{{"courseId", "c1"}, {"chapterId", "ch1"}}));
}

TEST_F(CourseDetailsTest, AnExpiredEnrolmentLocksAndOffersRenewal) {
  signIn();
  enrol(isoFromNow(-std::chrono::hours(48)));
  world.http->on(
      "GET", "/rest/v1/courses", 200,
      courseRow(
          {{"chapters",
            json::array({chapter("ch1", 1),
                         chapter("live1", 2, {{"is_live", true}, {"live_status", "LIVE"}})})}})
          .dump());
  open();
  EXPECT_EQ(accessLine(), "Access Expired");
  EXPECT_FALSE(shows("Your Progress"));

  openTab("Lessons");
  h.click(h.getByRole("button", "Chapter ch1"));
  auto& locked = h.getByRole("button", "Locked");
  EXPECT_NE(locked.attr("disabled"), nullptr);

  openTab("Reviews");
  EXPECT_FALSE(shows("Write a Review"));

  openTab("Live");
  h.click(h.getByRole("button", "Join Live Now"));
  // The live chapter has an address from chapter(), yet an expired student gets the same message
  // as for a missing link, and not the request to enrol that a student without enrolment gets.
  EXPECT_EQ(h.alerts.back(), "Live session link is not available or hasn't started yet.");

  // The answer to the confirm must be in place before the click that asks it. Saying yes leads to
  // the chat page with a request for a new ticket, not to the purchase page.
  h.confirmAnswers = {true};
  h.click(h.getByRole("button", "Renew Access"));
  EXPECT_EQ(h.confirms.back(),
            "Your access to this course has expired. Would you like to renew it?");
  EXPECT_EQ(h.router().current().path, "/chatdetail");
  EXPECT_EQ(h.router().current().state["forceNewTicket"], true);
}

// A missing price is treated as 0: the label is that of a free course and the purchase page is
// given the number 0, not null. An enrolment outranks the price, and a closed course keeps the
// student on the page with an alert.
TEST_F(CourseDetailsTest, MainActionLeadsWhereTheStudentStands) {
  struct Case {
    const char* name;
    json extra;
    bool enrolled;
    const char* button;
    const char* path;
    json state;
    const char* alert;
  } cases[] = {
      {"free course", json{{"price", 0}}, false, "Enroll Now", "/purchase",
       json{{"courseId", "c1"}, {"courseTitle", "Mechanics"}, {"price", 0}}, ""},
      {"no price", json{{"price", nullptr}}, false, "Enroll Now", "/purchase",
       json{{"courseId", "c1"}, {"courseTitle", "Mechanics"}, {"price", 0}}, ""},
      {"priced course", json::object(), false, "Buy Now", "/purchase",
       json{{"courseId", "c1"}, {"courseTitle", "Mechanics"}, {"price", 499}}, ""},
      {"enrolment closed", json{{"is_enrollment_closed", true}}, false, "Enrollment Closed",
       "/coursedetails", nullptr, "Enrollment is currently closed for this course."},
      {"enrolled", json::object(), true, "Resume Learning", "/chapterplayer",
       json{{"courseId", "c1"}}, ""},
  };
  signIn();
  for (const auto& c : cases) {
    world.http->on("GET", "/rest/v1/courses", 200, courseRow(c.extra).dump());
    h.router().navigate("/courses");
    h.settle();
    // The store outlives a case, so the list is set either way; otherwise an earlier enrolment
    // would carry over.
    world.courses->myCourses.set(c.enrolled
                                     ? std::vector<EnrolledCourse>{enrolledCourse(std::nullopt)}
                                     : std::vector<EnrolledCourse>{});
    open();
    h.alerts.clear();
    h.click(h.getByRole("button", c.button));
    EXPECT_EQ(h.router().current().path, c.path) << c.name;
    if (!c.state.is_null()) {
      EXPECT_EQ(h.router().current().state, c.state) << c.name;
    }
    // An empty alert text in the table means no alert at all. The whole list is compared, so an
    // extra alert fails too.
    EXPECT_EQ(h.alerts, c.alert[0] ? std::vector<std::string>{c.alert} : std::vector<std::string>{})
        << c.name;
  }
}

// No signIn() here. The absent purchases request shows that the enrolment lookup is skipped when
// there is no user to look up.
TEST_F(CourseDetailsTest, WithoutAStudentTheMainActionAsksToLogIn) {
  open();
  h.click(h.getByRole("button", "Buy Now"));
  EXPECT_EQ(h.alerts, std::vector<std::string>{"Please log in to continue."});
  EXPECT_TRUE(world.http->requestsTo("/rest/v1/purchases").empty());
}

// Without a status the start time decides: a future start counts as scheduled, a past one shows no
// badge but can still be joined. A live class stays clickable without an address, while a
// scheduled one without an address is disabled and grey.
TEST_F(CourseDetailsTest, LiveClassesFollowTheStateTable) {
  using std::chrono::hours;
  struct Case {
    const char* name;
    json chapter;
    const char* badge;
    const char* button;
    bool disabled;
    const char* tone;
  } cases[] = {
      {"live without address",
       {{"live_status", "LIVE"}, {"video_url", nullptr}},
       "● LIVE NOW",
       "Join Live Now",
       false,
       "tone-red"},
      {"scheduled",
       {{"live_status", "SCHEDULED"}},
       "Scheduled",
       "Join Session",
       false,
       "tone-accent"},
      {"no status, future start",
       {{"live_status", nullptr}, {"live_starts_at", isoFromNow(hours(5))}},
       "Scheduled",
       "Join Session",
       false,
       "tone-accent"},
      {"ended", {{"live_status", "ENDED"}}, "Ended", "Session Ended", true, "tone-grey"},
      {"no status, past start",
       {{"live_status", nullptr}, {"live_starts_at", isoFromNow(-hours(5))}},
       nullptr,
       "Join Session",
       false,
       "tone-grey"},
      {"scheduled without address",
       {{"live_status", "SCHEDULED"}, {"video_url", nullptr}},
       "Scheduled",
       "Join Session",
       true,
       "tone-grey"},
  };
  signIn();
  enrol(std::nullopt);
  for (const auto& c : cases) {
    json live = chapter("live1", 1, {{"is_live", true}});
    live.update(c.chapter);
    world.http->on("GET", "/rest/v1/courses", 200,
                   courseRow({{"chapters", json::array({live})}}).dump());
    h.router().navigate("/courses");
    h.settle();
    open();
    openTab("Live");
    for (const char* badge : {"● LIVE NOW", "Scheduled", "Ended"}) {
      // Each of the three badges is tested for presence or absence, so a second, wrong badge is
      // caught. The null check comes first because a std::string must not be built from a null
      // pointer.
      EXPECT_EQ(shows(badge), c.badge && std::string(c.badge) == badge) << c.name << " " << badge;
    }
    auto& join = h.getByRole("button", c.button);
    EXPECT_EQ(join.attr("disabled") != nullptr, c.disabled) << c.name;
    EXPECT_NE(join.attr("class")->find(c.tone), std::string::npos) << c.name;
  }
}

TEST_F(CourseDetailsTest, JoiningALiveClassOpensItsAddressOnlyForAllowedStudents) {
  struct Case {
    const char* name;
    bool enrolled;
    json chapter;
    const char* alert;
    bool opened;
  } cases[] = {
      {"allowed, live with address", true, {{"live_status", "LIVE"}}, "", true},
      {"allowed, live without address",
       true,
       {{"live_status", "LIVE"}, {"video_url", nullptr}},
       "Live session link is not available or hasn't started yet.",
       false},
      {"not enrolled",
       false,
       {{"live_status", "LIVE"}},
       "Please enroll in the course to join the live session.",
       false},
  };
  signIn();
  for (const auto& c : cases) {
    json live = chapter("live1", 1, {{"is_live", true}});
    live.update(c.chapter);
    world.http->on("GET", "/rest/v1/courses", 200,
                   courseRow({{"chapters", json::array({live})}}).dump());
    h.router().navigate("/courses");
    h.settle();
    world.courses->myCourses.set(c.enrolled
                                     ? std::vector<EnrolledCourse>{enrolledCourse(std::nullopt)}
                                     : std::vector<EnrolledCourse>{});
    open();
    openTab("Live");
    h.alerts.clear();
    h.calls.clear();
    h.click(h.getByRole("button", "Join Live Now"));
    EXPECT_EQ(h.alerts, c.alert[0] ? std::vector<std::string>{c.alert} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(h.callsNamed("open").size(), c.opened ? 1u : 0u) << c.name;
  }
}

TEST_F(CourseDetailsTest, AnAttachmentOfTwoChaptersIsListedOnceUnderTheFirst) {
  json notes = {{"id", "at1"},
                {"title", "Formula Sheet"},
                {"file_url", "https://media.test/f.pdf"},
                {"file_type", "pdf"}};
  json other = {{"id", "at2"},
                {"title", "Worksheet"},
                {"file_url", "https://media.test/w.odt"},
                {"file_type", "odt"}};
  // The chapters arrive with ch2 before ch1, against their positions. The shared sheet is listed
  // under ch2, so "first" means first in the order of arrival, not by position.
  world.http->on(
      "GET", "/rest/v1/courses", 200,
      courseRow(
          {{"chapters",
            json::array({chapter("ch2", 2, {{"attachments", json::array({notes})}}),
                         chapter("ch1", 1, {{"attachments", json::array({other, notes})}})})}})
          .dump());
  open();
  openTab("Attachments");
  std::vector<std::string> listed;
  for (auto* node : h.findAll([](const DomNode& n) {
         return n.attr("class") && *n.attr("class") == "cd-attachment";
       })) {
    listed.push_back(node->textContent());
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Formula SheetChapter: Chapter ch2View Resource",
                                              "WorksheetChapter: Chapter ch1View Resource"}));
  h.click(h.getByRole("button", "View Resource: Formula Sheet"));
  EXPECT_EQ(h.router().current().path, "/attachmentviewer");
  EXPECT_EQ(
      h.router().current().state,
      (json{{"url", "https://media.test/f.pdf"}, {"title", "Formula Sheet"}, {"type", "pdf"}}));
}

TEST_F(CourseDetailsTest, ASubmittedReviewThanksAndShowsTheNewAverage) {
  signIn();
  EnrolledCourse mine = enrolledCourse(std::nullopt);
  mine.rating = 5.0;
  mine.reviewsCount = 1;
  world.courses->myCourses.set(std::vector<EnrolledCourse>{mine});
  // Plays the backend's table of reviews. The handlers hold it by reference, so the posted review
  // is part of each later read.
  std::vector<json> stored = {review("other", 5, "Great")};
  world.http->on("GET", "/rest/v1/course_reviews",
                 [&](const HttpRequest& r) -> Result<HttpResponse> {
                   json rows = json::array();
                   for (const auto& row : stored) rows.push_back(row);
                   // Reviews are read in two ways. The read that selects the rating alone gets
                   // rows cut down to that field, the other gets whole rows.
                   if (r.url.find("select=rating") != std::string::npos) {
                     for (auto& row : rows) row = json{{"rating", row["rating"]}};
                   }
                   return ScriptedTransport::json(200, rows.dump());
                 });
  world.http->on("POST", "/rest/v1/course_reviews",
                 [&](const HttpRequest& r) -> Result<HttpResponse> {
                   auto body = json::parse(r.body);
                   stored.insert(stored.begin(), review(kStudent, body["rating"], body["comment"]));
                   return ScriptedTransport::json(201, "");
                 });
  open();
  EXPECT_TRUE(shows("5.0"));
  openTab("Reviews");
  h.click(h.getByRole("radio", "4 stars"));
  submitReview("  Clear and useful.  ");

  auto posts = world.http->requestsTo("/rest/v1/course_reviews");
  // Reads and the write share one path, so the reads are dropped before counting.
  std::erase_if(posts, [](const HttpRequest& r) { return r.method != "POST"; });
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"course_id", "c1"},
                                              {"user_id", kStudent},
                                              {"rating", 4},
                                              {"comment", "Clear and useful."}}));
  EXPECT_EQ(h.alerts, std::vector<std::string>{"Thank you for your review!"});
  EXPECT_TRUE(shows("You have already submitted a review for this course. Thank you!"));
  EXPECT_FALSE(shows("Write a Review"));
  // The average of the stored 5 and the new 4 is 4.5 over two reviews; the 5.0 and the count of 1
  // from the enrolled record must give way to it.
  EXPECT_TRUE(shows("4.5"));
  EXPECT_TRUE(shows("(2)"));
  EXPECT_TRUE(shows("Clear and useful."));
}

TEST_F(CourseDetailsTest, AFailedReviewWriteShowsTheMessageAndKeepsTheForm) {
  struct Case {
    int status;
    const char* body;
    const char* alert;
  } cases[] = {
      {403, R"({"message":"new row violates row-level security policy"})",
       "new row violates row-level security policy"},
  };
  signIn();
  enrol(std::nullopt);
  open();
  openTab("Reviews");
  for (const auto& c : cases) {
    // A refused write must show the backend's own message word for word and leave text, stars and
    // button as they were, so the student can try again.
    world.http->on("POST", "/rest/v1/course_reviews", c.status, c.body);
    h.alerts.clear();
    h.click(h.getByRole("radio", "2 stars"));
    submitReview("Too short.");
    EXPECT_EQ(h.alerts, std::vector<std::string>{c.alert});
    EXPECT_EQ(h.getByRole("textbox", "Write your review here...").value(), "Too short.");
    EXPECT_EQ(*h.getByRole("radio", "2 stars").attr("aria-checked"), "true");
    EXPECT_NE(button("Submit Review"), nullptr);
  }
}

TEST_F(CourseDetailsTest, AnEmptyCommentIsNotSent) {
  signIn();
  enrol(std::nullopt);
  open();
  openTab("Reviews");
  // The form is submitted directly and still no request may follow; the field's `required` mark
  // lets a browser point out the gap.
  submitReview("");
  auto posts = world.http->requestsTo("/rest/v1/course_reviews");
  std::erase_if(posts, [](const HttpRequest& r) { return r.method != "POST"; });
  EXPECT_TRUE(posts.empty());
  EXPECT_NE(h.getByRole("textbox", "Write your review here...").attr("required"), nullptr);
}

TEST_F(CourseDetailsTest, AStudentWhoReviewedSeesTheThankYouLine) {
  signIn();
  enrol(std::nullopt);
  world.http->on("GET", "/rest/v1/course_reviews", 200,
                 json::array({review("other", 4, "Nice"), review(kStudent, 5, "Mine")}).dump());
  open();
  openTab("Reviews");
  EXPECT_TRUE(shows("You have already submitted a review for this course. Thank you!"));
  EXPECT_FALSE(shows("Write a Review"));
  EXPECT_TRUE(shows("Reviewer other"));
  EXPECT_NO_THROW(h.getByRole("img", "4 out of 5 stars"));
}

TEST_F(CourseDetailsTest, HostileMarkupInDescriptionsIsDefused) {
  const char* hostile =
      "<script>alert(1)</script><img src=x onerror=\"alert(2)\"><a "
      "href=\"javascript:alert(3)\">go</a>";
  world.http->on(
      "GET", "/rest/v1/courses", 200,
      courseRow({{"description", hostile},
                 {"chapters", json::array({chapter("ch1", 1, {{"description", hostile}})})}})
          .dump());
  open();
  // The description converter escapes everything the author typed.
  auto* description = h.findAll([](const DomNode& n) {
                         return n.attr("class") && *n.attr("class") == "description";
                       }).front();
  EXPECT_NE(description->html.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(description->html.find("<script"), std::string::npos);

  openTab("Lessons");
  h.click(h.getByRole("button", "Chapter ch1"));
  // Looks through the page's elements for script tags, attributes whose names begin with "on" and
  // values holding a javascript: address. rfind with position 0 matches at the start alone, so it
  // is a prefix test.
  auto dangerous = h.findAll([](const DomNode& n) {
    if (n.tag == "script") return true;
    for (const auto& [name, value] : n.attrs) {
      if (name.rfind("on", 0) == 0 || value.find("javascript:") != std::string::npos) return true;
    }
    return false;
  });
  EXPECT_TRUE(dangerous.empty());
  EXPECT_NE(h.findByText("go"), nullptr);
}

TEST_F(CourseDetailsTest, ABareCourseStaysTidy) {
  // The answer has null or empty fields and no purchases_count. What shows instead are the
  // screen's defaults, among them a rating of 4.5 over 0 reviews and "Lifetime access" for a
  // student who is not enrolled, where an enrolled one sees "Lifetime Access".
  world.http->on("GET", "/rest/v1/courses", 200,
                 json{{"id", "c1"},
                      {"title", "Bare"},
                      {"description", nullptr},
                      {"price", nullptr},
                      {"thumbnail_url", nullptr},
                      {"teacher", nullptr},
                      {"instructors", nullptr},
                      {"chapters", json::array()}}
                     .dump());
  open();
  for (const char* text :
       {"Bare", "General", "0 Lessons", "0m", "0 Students", "4.5", "(0)", "Free", "Enroll Now",
        "Instructor", "Course Faculty / Specialist", "Lifetime access"}) {
    EXPECT_TRUE(shows(text)) << text;
  }
  auto& picture = h.getByRole("img", "Bare");
  EXPECT_NE(picture.attr("src")->find("w=1200&q=80"), std::string::npos);
  // A picture that cannot load gives way to a drawn stand-in.
  h.fire(picture, "error");
  // The drawn box keeps the role img and the course title as its name, so the same query finds it
  // while its tag has changed.
  EXPECT_EQ(h.getByRole("img", "Bare").tag, "div");

  openTab("Lessons");
  EXPECT_TRUE(shows("No video lessons available yet."));
  openTab("Attachments");
  EXPECT_TRUE(shows("No attachments available for this course."));
  openTab("Live");
  EXPECT_TRUE(shows("No live sessions scheduled."));
  openTab("Reviews");
  EXPECT_TRUE(shows("No reviews yet. Be the first to review!"));
}

TEST_F(CourseDetailsTest, ShareCopiesTheLinkWhenTheSystemCannotShare) {
  // The share answer is either the text "unavailable", which sends the link to the clipboard and
  // says so, or true or false, which both end there: a share that returned false is not followed
  // by a copy.
  struct Case {
    json shareAnswer;
    bool clipboard;
    std::vector<std::string> alerts;
  } cases[] = {
      {"unavailable", true, {"Link copied to clipboard!"}},
      {true, true, {}},
      {false, true, {}},
  };
  open();
  for (const auto& c : cases) {
    h.shareAnswer = c.shareAnswer;
    h.clipboardAnswer = c.clipboard;
    h.alerts.clear();
    h.calls.clear();
    h.click(h.getByRole("button", "Share"));
    EXPECT_EQ(h.alerts, c.alerts) << c.shareAnswer;
    auto share = h.callsNamed("share");
    ASSERT_EQ(share.size(), 1u);
    EXPECT_EQ(share[0]["args"]["title"], "Mechanics");
    EXPECT_EQ(share[0]["args"]["text"], "Check out this course: Mechanics");
    EXPECT_EQ(share[0]["args"]["url"], "https://kestrova.app/courses/course/c1");
    EXPECT_EQ(h.callsNamed("clipboard").size(), c.shareAnswer == "unavailable" ? 1u : 0u);
  }
}

TEST_F(CourseDetailsTest, ChaptersUnfoldOneAtATimeWithLessonsInOrder) {
  signIn();
  enrol(std::nullopt);
  // Listed out of order to show the sorting by position. Durations are cut down to whole minutes:
  // 125 seconds gives 2m and 59 seconds gives 0m.
  json lessons =
      json::array({{{"id", "l2"}, {"title", "Second"}, {"position", 2}, {"duration", 125}},
                   {{"id", "l1"}, {"title", "First"}, {"position", 1}, {"duration", 59}}});
  world.http->on(
      "GET", "/rest/v1/courses", 200,
      courseRow(
          {{"chapters",
            json::array({chapter("ch2", 2, {{"is_demo", true}}),
                         chapter("ch1", 1, {{"lessons", lessons}, {"video_url", nullptr}})})}})
          .dump());
  world.courses->progress.set({{"c1", {"ch2"}}});
  open();
  EXPECT_TRUE(shows("50%"));
  openTab("Lessons");
  EXPECT_TRUE(shows("Preview"));
  h.click(h.getByRole("button", "Chapter ch1"));
  EXPECT_EQ(*h.getByRole("button", "Chapter ch1").attr("aria-expanded"), "true");
  EXPECT_EQ(button("Play Lesson"), nullptr);  // lessons and no video of its own
  auto items = h.findAll([](const DomNode& n) { return n.tag == "li"; });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->textContent(), "1First0mPlay");
  EXPECT_EQ(items[1]->textContent(), "2Second2mPlay");
  // The button's name joins the title and the Preview mark without a space. Opening ch2 folds ch1
  // again.
  h.click(h.getByRole("button", "Chapter ch2Preview"));
  EXPECT_EQ(*h.getByRole("button", "Chapter ch1").attr("aria-expanded"), "false");
  h.click(h.getByRole("button", "Play Lesson"));
  EXPECT_EQ(h.router().current().state, (json{{"courseId", "c1"}, {"chapterId", "ch2"}}));
}

TEST_F(CourseDetailsTest, ALessonOpensThePlayerAtThatLesson) {
  signIn();
  enrol(std::nullopt);
  // The chapter has a video of its own as well as lessons: its button then reads "Play Chapter
  // Video", where a chapter without lessons has "Play Lesson".
  json lessons = json::array({{{"id", "l1"}, {"title", "First"}, {"position", 1}}});
  world.http->on(
      "GET", "/rest/v1/courses", 200,
      courseRow({{"chapters", json::array({chapter("ch1", 1, {{"lessons", lessons}})})}}).dump());
  open();
  openTab("Lessons");
  h.click(h.getByRole("button", "Chapter ch1"));
  EXPECT_NE(button("Play Chapter Video"), nullptr);
  h.click(h.getByRole("button", "Play First"));
  EXPECT_EQ(h.router().current().path, "/chapterplayer");
  EXPECT_EQ(h.router().current().state,
            (json{{"courseId", "c1"}, {"chapterId", "ch1"}, {"lessonId", "l1"}}));
}

// The backend hides a locked attachment's address: it shows as locked with
// the way in, never as a "View Resource" leading nowhere.
TEST_F(CourseDetailsTest, LockedAttachmentsShowTheWayToAccess) {
  json hidden = {{"id", "at1"}, {"title", "Formula Sheet"}, {"file_url", nullptr}};
  world.http->on(
      "GET", "/rest/v1/courses", 200,
      courseRow({{"chapters", json::array({chapter("ch1", 1, {{"attachments", {hidden}}})})}})
          .dump());
  struct Case {
    const char* name;
    // Two levels of absence: the outer optional is empty for no enrolment, while an empty Text
    // inside it is an enrolment without an end date. A plain std::nullopt would mean the first,
    // hence Text(std::nullopt) in the last row.
    std::optional<Text> enrolment;  // none: not enrolled
    const char* shown;
    const char* leadsTo;  // what the button opens; none: no button
  } cases[] = {
      {"not enrolled", std::nullopt, "Enroll to Access", "/purchase"},
      {"expired", Text(isoFromNow(-std::chrono::hours(48))), "Renew Access", "/chatdetail"},
      {"allowed, yet without an address", Text(std::nullopt), "Unavailable", nullptr},
  };
  signIn();
  for (const auto& c : cases) {
    world.courses->myCourses.set({});
    if (c.enrolment) enrol(*c.enrolment);
    // The first two cases end on another page, so the next open() starts a new screen. The last
    // case has no button and stays here; a case added after it would need to go elsewhere first.
    open();
    openTab("Attachments");
    EXPECT_EQ(button("View Resource: Formula Sheet"), nullptr) << c.name;
    auto* card = h.findAll([](const DomNode& n) {
                    return n.attr("class") && *n.attr("class") == "cd-attachment";
                  }).front();
    EXPECT_NE(card->textContent().find(c.shown), std::string::npos) << c.name;
    // The button's accessible name includes the way in, for example "Locked: Formula Sheet. Enroll
    // to Access". The case without an address shows its text with no button, since the student
    // already has access.
    auto* locked = button(std::string("Locked: Formula Sheet. ") + c.shown);
    if (c.leadsTo) {
      ASSERT_NE(locked, nullptr) << c.name;
      h.confirmAnswers = {true};
      h.click(*locked);
      EXPECT_EQ(h.router().current().path, c.leadsTo) << c.name;
    } else {
      EXPECT_EQ(locked, nullptr) << c.name;
    }
  }
}

// What the player lets everyone play, the Lessons tab offers to everyone.
TEST_F(CourseDetailsTest, PreviewChaptersAndFreeLessonsPlayForEveryone) {
  json lessons =
      json::array({{{"id", "l1"}, {"title", "Free One"}, {"position", 1}, {"is_free", true}},
                   {{"id", "l2"}, {"title", "Paid One"}, {"position", 2}}});
  world.http->on("GET", "/rest/v1/courses", 200,
                 courseRow({{"chapters", json::array({chapter("ch1", 1, {{"is_demo", true}}),
                                                      chapter("ch2", 2, {{"lessons", lessons}})})}})
                     .dump());
  // Signed in but not enrolled, so whatever plays here does so because it is marked as a preview
  // or as free.
  signIn();
  open();
  openTab("Lessons");
  h.click(h.getByRole("button", "Chapter ch1Preview"));
  EXPECT_EQ(button("Locked"), nullptr);
  h.click(h.getByRole("button", "Play Lesson"));
  EXPECT_EQ(h.router().current().state, (json{{"courseId", "c1"}, {"chapterId", "ch1"}}));
  h.router().back();
  h.settle();
  // Coming back from the player shows the screen anew, so the tab has to be chosen again.
  openTab("Lessons");
  h.click(h.getByRole("button", "Chapter ch2"));
  EXPECT_NE(button("Locked"), nullptr);  // the chapter's own video needs access
  // Within one chapter the lessons are judged one by one: the paid one is disabled while the free
  // one opens the player.
  EXPECT_NE(h.getByRole("button", "Play Paid One").attr("disabled"), nullptr);
  h.click(h.getByRole("button", "Play Free One"));
  EXPECT_EQ(h.router().current().state,
            (json{{"courseId", "c1"}, {"chapterId", "ch2"}, {"lessonId", "l1"}}));
}

}  // namespace
}  // namespace kestrova
