/*
 * Drives the notifications screen and the notification pop-up through a test harness, with
 * scripted HTTP replies and live row inserts in place of real services. A test scripts its replies
 * first, then mounts the component with `open` or `mount`, which answers the channel joins and
 * lets pending work finish, and then clicks or inserts rows. Results are read from three places:
 * the rendered nodes, the recorded requests and the router. Mounting again within a test replaces
 * the harness but keeps the same world, so the store's read marks and the recorded requests carry
 * over unless they are cleared.
 */
#include <gtest/gtest.h>

#include "frontend/format/Instant.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/support/NotificationPopup.h"
#include "frontend/screens/support/NotificationsScreen.h"
#include "frontend/screens/support/TimeText.h"
#include "tests/screens/support/SupportWorld.h"

namespace kestrova {
namespace {

using testing::DomNode;
using testing::Harness;
using testing::SupportWorld;

using namespace std::chrono_literals;

// Units are cut off, not rounded: 90 s is one whole minute, and 59 min 59 s is still 59 minutes. A
// month counts as 30 days and there is no unit above it, so 365 days give 365 / 30 = 12 months. A
// time in the future falls in with "Just now" and gives no negative number.
TEST(RelativeTime, CountsWholeUnitsDownToTheMonth) {
  // A fixed instant is handed in as the current time, so the exact limits between units can be
  // tested without the clock moving on.
  const auto now = *format::parseInstant("2026-03-05T12:00:00.000Z");
  struct Case {
    std::chrono::milliseconds ago;
    const char* text;
  } cases[] = {
      {-1s, "Just now"},  // created a second in the future
      {0s, "Just now"},         {59s + 999ms, "Just now"}, {90s, "1m ago"},
      {59min + 59s, "59m ago"}, {60min, "1h ago"},         {23h + 59min, "23h ago"},
      {24h, "1d ago"},          {29 * 24h, "29d ago"},     {30 * 24h, "1mo ago"},
      {45 * 24h, "1mo ago"},    {365 * 24h, "12mo ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relativeTime(now - c.ago, now), c.text) << c.ago.count() << " ms";
  }
}

// Taken from the current time, since the screen works out ages itself: a row made with `ago(2h)`
// reads "2h ago" until a full third hour has passed.
std::string ago(std::chrono::milliseconds by) {
  return format::formatInstant(format::nowInstant() - by);
}

// The `id` argument replaces one in `fields`, while `created_at` is filled in just where the case
// gives none.
Json note(const std::string& id, Json fields) {
  fields["id"] = id;
  if (!fields.contains("created_at")) fields["created_at"] = ago(2h);
  return fields;
}

// `row` with `title` as its title.
Json titled(Json row, const char* title) {
  row["title"] = title;
  return row;
}

// The body that marks notification `id` read for student u1.
Json markOf(const std::string& id) {
  // One mark is still an array of one row, the same form as the body that marks several at once.
  return Json::array({Json{{"user_id", "u1"}, {"notification_id", id}}});
}

// A read mark that is stored already is kept, so that marking twice never
// fails the request.
bool keepsStoredMarks(const HttpRequest& r) {
  bool ignoresDuplicates = false;
  // Both halves are needed: the header says what to do with a duplicate, and `on_conflict` names
  // the pair of columns that makes a row one. The header value is searched, not compared, so other
  // preferences may stand beside this one. The comma between the columns is expected in its
  // encoded form, `%2C`.
  for (const auto& [name, value] : r.headers) {
    if (name == "Prefer" && value.find("resolution=ignore-duplicates") != std::string::npos)
      ignoresDuplicates = true;
  }
  return ignoresDuplicates &&
         r.url.find("on_conflict=user_id%2Cnotification_id") != std::string::npos;
}

// A notification of the kind `row` says, named after the case, and the screen
// that opening it leads to.
struct Destination {
  const char* name;
  // Holds neither id nor title; the loops add them, with `name` as the title, so the entry can be
  // found by its text.
  Json row;
  const char* path;
  // Compared as a whole, so an extra key fails the case too; `nullptr` stands for a screen opened
  // without state.
  Json state;
};

std::string classOf(const DomNode& n) {
  auto* c = n.attr("class");
  return c ? *c : "";
}

bool hasClass(const DomNode& n, std::string_view name) {
  // The spaces on both sides make this a match of whole class names: looking for "read" finds it
  // in "nc-card read" but not in "nc-card unread".
  std::string cls = " " + classOf(n) + " ";
  return cls.find(" " + std::string(name) + " ") != std::string::npos;
}

// The notifications screen of student u1, enrolled in course c1, over a
// scripted service and a Realtime service played by the test.
class NotificationsScreenTest : public ::testing::Test {
 protected:
  // Runs before anything is mounted, so a component finds the student and the course in place when
  // it first loads. Tests that need another course set call `holdCourses` again.
  NotificationsScreenTest() {
    live.signIn("u1");
    holdCourses({enrolled("c1", "Algebra")});
  }

  // May be called while a component is mounted; the change of the list is then itself what the
  // test is about.
  void holdCourses(std::vector<EnrolledCourse> courses) {
    live.world.courses->myCourses.set(std::move(courses));
  }

  static EnrolledCourse enrolled(const std::string& id, const std::string& title) {
    EnrolledCourse course;
    course.id = id;
    course.title = title;
    return course;
  }

  // The body is fixed text, sent back whatever filters the query carries, so rows that must not
  // appear test the filtering done on this side. A later call replaces the replies for the loads
  // that follow.
  void serve(Json rows, Json reads = Json::array()) {
    live.world.http->on("GET", "/rest/v1/notifications", 200, rows.dump());
    live.world.http->on("GET", "/rest/v1/notification_reads", 200, reads.dump());
  }

  void open() {
    // On a second call the new harness is built before the assignment destroys the old one, so for
    // a moment both exist over the same world.
    h = std::make_unique<Harness>(std::make_unique<NotificationsScreen>(live.world.app()),
                                  "/notifications");
    // Joins are answered before settling, so the channels are ready when a test goes on to insert
    // live rows.
    live.acceptJoins();
    h->settle();
  }

  std::vector<DomNode*> cards() {
    return h->findAll([](const DomNode& n) { return hasClass(n, "nc-card"); });
  }
  std::vector<std::string> cardTitles() {
    std::vector<std::string> titles;
    for (auto* card : cards()) {
      auto found = h->findAll([&](const DomNode& n) {
        // Ties a title to its card by depth: the title has to sit exactly four levels below. If
        // the markup gains or loses a level, titles come back empty although the screen shows
        // them. A title node also needs at least three ancestors, or this would follow a null
        // parent.
        return hasClass(n, "nc-title") && n.parent->parent->parent->parent == card;
      });
      // A card without a title still gets an entry, so the result keeps one element per card and a
      // comparison shows which one lacks it.
      titles.push_back(found.empty() ? "" : found[0]->textContent());
    }
    return titles;
  }
  // The screen shown now is the one `to` leads to.
  void expectAt(const Destination& to) {
    EXPECT_EQ(h->router().current().path, to.path) << to.name;
    EXPECT_EQ(h->router().current().state, to.state) << to.name;
  }
  DomNode& card(std::string_view title) {
    // Matches any part of the card's text and takes the first hit, so titles within one test
    // should not contain each other. A miss throws with the title in the message, which names the
    // card that was expected.
    for (auto* c : cards()) {
      if (c->textContent().find(title) != std::string::npos) return *c;
    }
    throw std::runtime_error("no card " + std::string(title));
  }

  // Declared before `h` so that it is destroyed after it: the mounted component was built from
  // this world and may still use it while being taken down.
  SupportWorld live;
  // Null until `open` or `mount` has run.
  std::unique_ptr<Harness> h;
};

// Of the five rows, n2 belongs to another student and n3 is a course update for a course not
// taken, so both drop out. n4 names the same foreign course but is of type `system`, which a load
// lets through. n5 is the one with a stored read mark.
TEST_F(NotificationsScreenTest, ListsWhatIsForTheStudentNewestFirstWithReadFlags) {
  serve(Json::array({
            note("n1", {{"title", "Welcome"}, {"type", "general"}}),
            note("n2", {{"title", "Not yours"}, {"user_id", "u2"}}),
            note("n3", {{"title", "Other course"}, {"type", "course_update"}, {"course_id", "c9"}}),
            note("n4", {{"title", "App update"}, {"type", "system"}, {"course_id", "c9"}}),
            note("n5", {{"title", "Chapter 2"}, {"type", "course_update"}, {"course_id", "c1"}}),
        }),
        Json::array({{{"notification_id", "n5"}}}));
  open();
  EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Welcome", "App update", "Chapter 2"}));
  EXPECT_FALSE(hasClass(card("Welcome"), "read"));
  EXPECT_TRUE(hasClass(card("Chapter 2"), "read"));
  EXPECT_NE(card("Welcome").textContent().find("Mark as read"), std::string::npos);
  EXPECT_EQ(card("Chapter 2").textContent().find("Mark as read"), std::string::npos);
  EXPECT_NE(card("Welcome").textContent().find("2h ago"), std::string::npos);

  // The scripted rows come back in the order given, so newest first can be tested just by what the
  // query asks for. The query must also ask for the offer, since the coupon chip takes its code
  // from the nested `offers` object.
  auto url = live.world.http->requestsTo("/rest/v1/notifications")[0].url;
  EXPECT_NE(url.find("offers"), std::string::npos) << url;
  EXPECT_NE(url.find("order=created_at.desc"), std::string::npos) << url;
  // The count is taken again after the load: n1 and n4 are unread.
  EXPECT_EQ(live.world.notifications->unreadCount.peek(), 2);
}

TEST_F(NotificationsScreenTest, WithoutEntriesSaysAllIsCaughtUp) {
  serve(Json::array());
  open();
  h->getByText("No Notifications");
  h->getByText("You're all caught up! Check back later for updates.");
}

// The chip lies inside a card that reacts to clicks itself. The row names course c1, so a click
// that reached the card would lead to the course details and send a mark; the unchanged path and
// the missing POST show that it did not.
TEST_F(NotificationsScreenTest, ChipCopiesTheCodeWithoutOpeningOrMarkingRead) {
  serve(
      Json::array({note("n1", {{"title", "Diwali sale"},
                               {"type", "offer"},
                               {"offer_id", "o1"},
                               {"course_id", "c1"},
                               {"offers", {{"code", "DIWALI20"}, {"discount_percentage", 20}}}})}));
  open();
  auto& chip = h->getByText("Code: DIWALI20 • 20% OFF (Click to copy)");
  h->click(chip);
  auto copies = h->callsNamed("clipboard");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]["args"]["text"], "DIWALI20");
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Coupon code copied to clipboard!"});
  for (const auto& r : live.world.http->requests()) EXPECT_NE(r.method, "POST") << r.url;
  EXPECT_EQ(h->router().current().path, "/notifications");
}

TEST_F(NotificationsScreenTest, OpeningACardMarksItReadThenGoesWhereItPoints) {
  const Destination cases[] = {
      {"update with chapter",
       {{"type", "course_update"}, {"course_id", "c1"}, {"chapter_id", "ch7"}},
       "/chapterplayer",
       {{"chapterId", "ch7"}, {"courseId", "c1"}, {"courseTitle", "Algebra"}}},
      {"update without chapter",
       {{"type", "course_update"}, {"course_id", "c1"}},
       "/coursedetails",
       {{"course", {{"id", "c1"}, {"title", "Algebra"}}}}},
      {"live class outside the student's courses",
       {{"type", "system"}, {"course_id", "c9"}},
       "/coursedetails",
       {{"course", {{"id", "c9"}, {"title", "Course"}}}}},
      {"support reply",
       {{"type", "chat_reply"}, {"chat_id", "t42"}},
       "/supporttickets",
       {{"chatId", "t42"}}},
      {"offer with a course",
       {{"type", "offer"}, {"offer_id", "o1"}, {"course_id", "c1"}},
       "/coursedetails",
       {{"course", {{"id", "c1"}, {"title", "Algebra"}}}}},
      {"offer without a course",
       {{"type", "offer"}, {"offer_id", "o1"}},
       "/notifications",
       nullptr},
      {"announcement", {{"type", "general"}}, "/notifications", nullptr},
  };
  live.world.http->on("POST", "/rest/v1/notification_reads", 201, "");
  int n = 0;
  for (const auto& c : cases) {
    // A new id for each case, because the store outlives the harness: an id marked in an earlier
    // round would count as read and send nothing.
    const std::string id = "n" + std::to_string(++n);
    serve(Json::array({note(id, titled(c.row, c.name))}));
    open();
    // The load has already fetched the read marks from the same path; dropping those requests
    // makes `marks[0]` the one the click caused.
    live.world.http->clearRequests();
    h->click(h->getByText(c.name));
    auto marks = live.world.http->requestsTo("/rest/v1/notification_reads");
    ASSERT_FALSE(marks.empty()) << c.name;
    EXPECT_EQ(marks[0].method, "POST") << c.name;
    EXPECT_EQ(Json::parse(marks[0].body), markOf(id)) << c.name;
    expectAt(c);
  }
}

// With the mark refused, the card must end up unread, so it can be marked again later, and the
// student is not interrupted by an alert.
TEST_F(NotificationsScreenTest, FailedMarkLeavesTheCardUnread) {
  serve(Json::array({note("n1", {{"title", "Welcome"}})}));
  live.world.http->on("POST", "/rest/v1/notification_reads", 500, R"({"message":"down"})");
  open();
  h->click(h->getByText("Mark as read"));
  EXPECT_FALSE(hasClass(card("Welcome"), "read"));
  EXPECT_TRUE(h->alerts.empty());
}

TEST_F(NotificationsScreenTest, MarkAllReadSendsOneUpsertAndNothingWhenAllAreRead) {
  serve(Json::array({note("n1", {{"title", "One"}}), note("n2", {{"title", "Two"}}),
                     note("n3", {{"title", "Three"}})}),
        Json::array({{{"notification_id", "n2"}}}));
  live.world.http->on("POST", "/rest/v1/notification_reads", 201, "");
  open();
  h->click(h->getByText("Mark all read"));
  auto posts = live.world.http->requestsTo("/rest/v1/notification_reads");
  // Read marks are fetched from the path they are posted to, so the GET requests are taken out
  // before counting.
  std::erase_if(posts, [](const HttpRequest& r) { return r.method != "POST"; });
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_TRUE(keepsStoredMarks(posts[0])) << posts[0].url;
  // n2 is read already and is left out; the other two go together in one body, in the order of the
  // list.
  EXPECT_EQ(
      Json::parse(posts[0].body),
      Json::parse(
          R"([{"user_id":"u1","notification_id":"n1"},{"user_id":"u1","notification_id":"n3"}])"));
  for (auto* c : cards()) EXPECT_TRUE(hasClass(*c, "read"));

  // With nothing left to mark, the second click must cause no traffic at all, not even a new
  // count.
  live.world.http->clearRequests();
  h->click(h->getByText("Mark all read"));
  EXPECT_TRUE(live.world.http->requests().empty());
}

TEST_F(NotificationsScreenTest, AMarkMadeElsewhereShowsAtOnceAndIsNotSentAgain) {
  serve(Json::array({note("n1", {{"title", "One"}}), note("n2", {{"title", "Two"}})}));
  live.world.http->on("POST", "/rest/v1/notification_reads", 201, "");
  open();
  // The pop-up's Close, while this screen is open.
  auto marked = blockOn(live.world.notifications->markRead("u1", {"n1"}, {"c1"}));
  ASSERT_TRUE(marked.ok());
  // The mark went through the store and not through this screen, so the card changes just because
  // the screen follows the store's read state.
  h->settle();
  EXPECT_TRUE(hasClass(card("One"), "read"));
  EXPECT_EQ(card("One").textContent().find("Mark as read"), std::string::npos);

  live.world.http->clearRequests();
  h->click(h->getByText("Mark all read"));
  auto posts = live.world.http->requestsTo("/rest/v1/notification_reads");
  std::erase_if(posts, [](const HttpRequest& r) { return r.method != "POST"; });
  ASSERT_EQ(posts.size(), 1u);
  // Were the screen to keep its own idea of what is unread, n1 would be sent a second time here.
  EXPECT_EQ(Json::parse(posts[0].body), markOf("n2"));
}

TEST_F(NotificationsScreenTest, ClearAllEmptiesOnlyTheScreen) {
  serve(Json::array({note("n1", {{"title", "One"}}), note("n2", {{"title", "Two"}})}));
  open();
  h->click(h->getByText("Clear all"));
  h->getByText("No Notifications");
  // Clearing neither deletes nor marks anything on the service, which is why opening the screen
  // again brings both entries back.
  for (const auto& r : live.world.http->requests()) EXPECT_EQ(r.method, "GET") << r.url;
  open();  // left and opened again
  EXPECT_EQ(cards().size(), 2u);
}

// A live row is judged more strictly than a loaded one: n3 is a `system` entry for a course not
// taken, which a load would list but an insert must not add. n2 arrives twice with one id and
// gives one card, placed above the loaded one.
TEST_F(NotificationsScreenTest, LiveInsertsFollowTheNarrowRuleAndShowOnce) {
  serve(Json::array({note("n1", {{"title", "Old"}})}));
  open();
  const std::string channel = "public:notifications:screen";
  live.insert(channel, "notifications", note("n2", {{"title", "Fresh news"}, {"type", "general"}}));
  live.insert(channel, "notifications", note("n2", {{"title", "Fresh news"}, {"type", "general"}}));
  // Course-bound, not the student's course: listed after a load, never live.
  live.insert(channel, "notifications",
              note("n3", {{"title", "Update elsewhere"}, {"type", "system"}, {"course_id", "c9"}}));
  live.insert(channel, "notifications",
              note("n4", {{"title", "For someone else"}, {"user_id", "u2"}}));
  h->settle();
  EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Fresh news", "Old"}));
  EXPECT_FALSE(hasClass(card("Fresh news"), "read"));
}

TEST_F(NotificationsScreenTest, LoadsAgainWhenTheCourseListChanges) {
  // The reply stays the same throughout; the row is hidden at first because c2 is not held, and
  // appears once the course set includes it.
  serve(Json::array(
      {note("n1", {{"title", "Physics news"}, {"type", "course_update"}, {"course_id", "c2"}})}));
  open();
  EXPECT_TRUE(cards().empty());
  holdCourses({enrolled("c1", "Algebra"), enrolled("c2", "Physics")});
  h->settle();
  EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Physics news"}));
}

// ---- The pop-up ------------------------------------------------------------

class PopupTest : public NotificationsScreenTest {
 protected:
  void mount() {
    // Starts on a path that none of the pop-up's targets share, so staying there cannot pass for a
    // navigation.
    h = std::make_unique<Harness>(std::make_unique<NotificationPopupManager>(live.world.app()),
                                  "/dashboard");
    live.acceptJoins();
    h->settle();
  }
  void publish(Json row) {
    // The pop-up listens on a channel of its own, apart from the one the screen uses.
    live.insert("public:notifications:modal", "notifications", std::move(row));
    h->settle();
  }
  bool showing() { return h->findByAttr("role", "dialog") != nullptr; }
};

// Unlike the screen's rule for live rows, offers and announcements pass here even for a course not
// taken, while a system update does not. p5 comes a second time after its dialog was closed and
// must stay hidden, so an id once shown is remembered beyond closing.
TEST_F(PopupTest, ShowsWhatPassesTheFourTestsOnce) {
  mount();
  struct Case {
    const char* name;
    Json row;
    bool shown;
  } cases[] = {
      {"for another student", note("p1", {{"user_id", "u2"}, {"type", "user"}}), false},
      {"system update of a course not taken", note("p2", {{"course_id", "c9"}, {"type", "system"}}),
       false},
      {"offer for a course not taken", note("p3", {{"course_id", "c9"}, {"type", "offer"}}), true},
      {"announcement for a course not taken",
       note("p4", {{"course_id", "c9"}, {"type", "general"}}), true},
      {"update of the student's course",
       note("p5", {{"course_id", "c1"}, {"type", "course_update"}}), true},
      {"the same one again", note("p5", {{"course_id", "c1"}, {"type", "course_update"}}), false},
      {"addressed to the student", note("p6", {{"user_id", "u1"}}), true},
  };
  for (const auto& c : cases) {
    publish(titled(c.row, c.name));
    EXPECT_EQ(showing(), c.shown) << c.name;
    // The dialog has to be gone before the next round, or a row that should stay hidden would seem
    // to be shown.
    if (showing()) h->click(h->getByText("Close"));
  }
}

// The rows have no title except s10, so the heading comes from the kind; s10 shows that a row's
// own title wins while the button still follows the kind. A missing type counts as an
// announcement, whereas a type without a style of its own, such as `reminder`, gets the general
// heading and button.
TEST_F(PopupTest, StylesByKind) {
  mount();
  struct Case {
    Json row;
    const char* title;
    const char* button;
  } cases[] = {
      {note("s1", {{"message", "m"}}), "Announcement", "Okay"},
      {note("s2", {{"type", "offer"}}), "Special Offer", "Claim"},
      {note("s3", {{"type", "course_update"}, {"course_id", "c1"}}), "Course Update", "View"},
      {note("s4", {{"type", "live_class"}, {"course_id", "c1"}}), "Live Class", "Join"},
      {note("s5", {{"type", "system"}}), "App Update", "Update"},
      {note("s6", {{"type", "user"}}), "Personal Update", "View"},
      {note("s7", {{"type", "chat_reply"}}), "Message from Support", "Read"},
      {note("s8", {{"type", "success"}}), "Success", "Continue"},
      {note("s9", {{"type", "reminder"}}), "New Notification", "Mark as Read"},
      {note("s10", {{"type", "offer"}, {"title", "Half price!"}}), "Half price!", "Claim"},
  };
  live.world.http->on("POST", "/rest/v1/notification_reads", 201, "");
  for (const auto& c : cases) {
    publish(c.row);
    auto& dialog = h->getByRole("dialog");
    EXPECT_EQ(h->getByRole("heading").textContent(), c.title);
    EXPECT_NE(dialog.textContent().find(c.button), std::string::npos) << c.title;
    h->click(h->getByText("Close"));
  }
}

TEST_F(PopupTest, CloseMarksReadAndCountsAgain) {
  live.world.http->on("POST", "/rest/v1/notification_reads", 201, "");
  mount();
  publish(note("n1", {{"title", "Hello"}, {"message", "Read me"}}));
  // Leaves just what Close causes, so the positions below give the order: the mark is sent first
  // and the count taken after it, which lets the count include the new mark.
  live.world.http->clearRequests();
  h->click(h->getByText("Close"));
  EXPECT_FALSE(showing());
  auto marks = live.world.http->requestsTo("/rest/v1/notification_reads");
  ASSERT_GE(marks.size(), 2u);
  EXPECT_EQ(marks[0].method, "POST");
  EXPECT_EQ(Json::parse(marks[0].body), markOf("n1"));
  EXPECT_EQ(marks[1].method, "GET");  // the recount
}

// The action button differs from Close, which marks the entry, and from a card on the screen,
// which marks it before leading on. An offer without a course goes to the coupons here, while its
// card on the screen stays put. The harness is mounted once, and since no two cases share a path,
// each one has to navigate to pass.
TEST_F(PopupTest, ButtonLeavesItUnreadAndGoesWhereItPoints) {
  const Destination cases[] = {
      {"support reply",
       {{"type", "chat_reply"}, {"chat_id", "t42"}},
       "/supporttickets",
       {{"chatId", "t42"}}},
      {"chapter of the student's course",
       {{"type", "live_class"}, {"course_id", "c1"}, {"chapter_id", "ch3"}},
       "/chapterplayer",
       {{"chapterId", "ch3"}, {"courseId", "c1"}, {"courseTitle", "Algebra"}}},
      {"course the store does not hold",
       {{"type", "general"}, {"course_id", "c77"}},
       "/coursedetails",
       {{"course", {{"id", "c77"}, {"title", "Course"}, {"raw", {{"id", "c77"}}}}}}},
      {"offer", {{"type", "offer"}, {"offer_id", "o1"}}, "/coupons", nullptr},
      {"announcement", {{"type", "general"}}, "/notifications", nullptr},
  };
  mount();
  int n = 0;
  for (const auto& c : cases) {
    // Distinct ids, b0 to b4, are needed because an id that was shown once is not shown again.
    publish(note("b" + std::to_string(n++), titled(c.row, c.name)));
    live.world.http->clearRequests();
    // Found by class, as the button's label changes with the kind; `at(0)` throws if there is
    // none.
    h->click(*h->findAll([](const DomNode& n) { return hasClass(n, "popup-action"); }).at(0));
    EXPECT_FALSE(showing()) << c.name;
    EXPECT_TRUE(live.world.http->requestsTo("/rest/v1/notification_reads").empty()) << c.name;
    expectAt(c);
  }
}

TEST_F(PopupTest, KeepsTheCountFromSignInAndFollowsTheCourses) {
  holdCourses({});
  live.world.http->on("GET", "/rest/v1/purchases", 200, "[]");
  mount();
  // With no courses in the store the manager asks for them.
  EXPECT_FALSE(live.world.http->requestsTo("/rest/v1/purchases").empty());
  auto unread = [&] {
    std::vector<std::string> names;
    // Matches on the prefix with the student's id and leaves the rest of the name open, since that
    // part changes with the course set.
    for (const auto& name : live.joinedChannels()) {
      if (name.starts_with("unread_count_u1_")) names.push_back(name);
    }
    return names;
  };
  ASSERT_EQ(unread().size(), 1u);
  const auto first = unread()[0];

  serve(Json::array({note("n1", {{"type", "general"}}),
                     note("n2", {{"type", "course_update"}, {"course_id", "c1"}})}));
  // The event just prompts a new count. The result comes from the rows served above: without
  // courses, n1 counts and the c1 update does not, which gives 1. Once c1 is held, the same rows
  // give 2.
  live.change(first, "notifications", "INSERT", note("n2", {}));
  h->settle();
  EXPECT_EQ(live.world.notifications->unreadCount.peek(), 1);

  // The course list loads anew with another set: one channel, a new one.
  holdCourses({enrolled("c1", "Algebra")});
  h->settle();
  live.acceptJoins();
  ASSERT_EQ(unread().size(), 1u);
  // A size of one together with a different name shows that the old channel was left, not kept
  // beside the new one.
  EXPECT_NE(unread()[0], first);
  EXPECT_EQ(live.world.notifications->unreadCount.peek(), 2);

  // Another caller asking for the same student and set changes nothing.
  live.world.notifications->keepCurrent("u1", {"c1"});
  live.acceptJoins();
  EXPECT_EQ(unread().size(), 1u);

  // Destroying the harness takes the manager down, which must both leave the channel and set the
  // count back to zero.
  h.reset();  // signed out
  live.acceptJoins();
  EXPECT_TRUE(unread().empty());
  EXPECT_EQ(live.world.notifications->unreadCount.peek(), 0);
}

TEST_F(PopupTest, CountsAgainAfterTheConnectionCameBack) {
  mount();
  // Served after mounting and without a live event, so the 1 expected below can come just from the
  // count taken on rejoining.
  serve(Json::array({note("n1", {{"type", "general"}})}));
  live.dropConnection();
  // Moves the harness clock on to give the client time to connect again; joins are answered after
  // that, as there would be none to answer before.
  h->advance(std::chrono::seconds(1));
  live.acceptJoins();
  h->settle();
  EXPECT_EQ(live.world.notifications->unreadCount.peek(), 1);
}

}  // namespace
}  // namespace kestrova
