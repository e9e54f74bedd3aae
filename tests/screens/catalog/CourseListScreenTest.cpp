/*
 * Drives the course list page in a test harness and checks what its filters, sorting, search,
 * cards and loading states show, and where clicks lead. A test first puts rows into the fixture's
 * world, then mounts the screen with open(), which hands back a settled page, and reads texts back
 * by CSS class. Rows have to be served before open(), because the screen loads its data when it
 * opens. The course store lives in the world and not in the screen, so a second screen opened in
 * the same test still has the courses that the first one loaded.
 */
#include <gtest/gtest.h>

#include "frontend/screens/catalog/CourseListScreen.h"
#include "tests/screens/catalog/CatalogWorld.h"

namespace kestrova {
namespace {

using nlohmann::json;
using std::chrono::hours;
using testing::CatalogWorld;
using testing::courseRow;
using testing::DomNode;
using testing::fromNow;
using testing::Harness;
using testing::purchaseRow;
using testing::RouteHost;
using testing::textsOf;

// The world belongs to the fixture and each harness to a test body, so a screen is destroyed
// before the world it was built on.
class CourseListTest : public ::testing::Test {
 protected:
  // The list opened from elsewhere with `state`, as the dashboard opens it.
  std::unique_ptr<Harness> open(json state = nullptr) {
    // The harness starts at "/" so that going to /courses is a real navigation, which is what
    // carries `state` to the screen.
    auto h = std::make_unique<Harness>(
        std::make_unique<RouteHost<CourseListScreen>>(world.app(), "/courses"), "/");
    h->router().navigate("/courses", std::move(state));
    h->settle();
    return h;
  }
  static std::vector<std::string> titles(Harness& h) { return textsOf(h, "lc-title"); }
  static DomNode& pickerField(Harness& h, const std::string& label) {
    // Only the part of the label up to the colon is compared, so a picker is found whatever
    // follows it. With no match the helper throws, so callers never get a reference to nothing.
    auto fields = h.findAll([&](const DomNode& n) {
      const auto* name = n.attr("aria-label");
      return n.attr("aria-haspopup") && name && name->starts_with(label + ":");
    });
    if (fields.empty()) throw std::runtime_error("no picker " + label);
    return *fields.front();
  }
  static void pick(Harness& h, const std::string& label, const std::string& option) {
    h.click(pickerField(h, label));
    for (auto* row : h.findAll([](const DomNode& n) {
           const auto* cls = n.attr("class");
           return n.tag == "button" && cls && cls->starts_with("picker-option");
         })) {
      // Compares the first child alone, and for equality: a row can also hold a count, and "Math"
      // must not pick "Mathematics".
      if (row->children.front()->textContent() == option) {
        h.click(*row);
        // Leaves right after the click, as a redraw may invalidate the other row pointers
        // collected above.
        return;
      }
    }
    throw std::runtime_error("no option " + option);
  }
  // Category rows as "name count", with the panel opened and closed again.
  static std::vector<std::string> categoryRows(Harness& h) {
    h.click(pickerField(h, "Category"));
    std::vector<std::string> rows;
    auto names = textsOf(h, "picker-option-text");
    auto counts = textsOf(h, "picker-count");
    // Names and counts are two separate lists paired by position; at() throws if a row has no
    // count.
    for (std::size_t i = 0; i < names.size(); ++i) rows.push_back(names[i] + " " + counts.at(i));
    // Closes the panel so that the next pick() starts from a closed one. The field is looked up
    // again because opening the panel may have redrawn it.
    h.key(pickerField(h, "Category"), "Escape");
    return rows;
  }

  CatalogWorld world;
};

// A subject row counts every course whose subject contains its name: "Math" is also found in the
// two "Mathematics" courses, giving 3, while "Mathematics" matches only its own 2. An empty
// subject gets no row of its own, but the course still counts under All and its price group. A
// null price counts as Free, and 150 is Premium despite its zero digit.
TEST_F(CourseListTest, CategoriesCountSubjectsBySubstringAndPriceByItsText) {
  world.serveCourses(json::array({
      courseRow("a", 0, {{"video_subject", "Mathematics"}}),
      courseRow("b", 499, {{"video_subject", "Math"}}),
      courseRow("c", nullptr, {{"video_subject", "Physics"}}),
      courseRow("d", 999, {{"video_subject", "Mathematics"}}),
      courseRow("e", 150, {{"video_subject", ""}}),
  }));
  auto h = open();
  EXPECT_EQ(categoryRows(*h), (std::vector<std::string>{"All 5", "Mathematics 2", "Math 3",
                                                        "Physics 1", "Free 2", "Premium 3"}));
  const struct {
    const char* category;
    const char* heading;
    std::vector<std::string> titles;
  } cases[] = {
      {"Math", "Math Courses", {"Course a", "Course b", "Course d"}},
      {"Mathematics", "Mathematics Courses", {"Course a", "Course d"}},
      {"Free", "Free Courses", {"Course a", "Course c"}},
      {"Premium", "Premium Courses", {"Course b", "Course d", "Course e"}},
      {"All", "All Courses", {"Course a", "Course b", "Course c", "Course d", "Course e"}},
  };
  // All cases run on one page, so each pick also has to replace the category chosen before it.
  for (const auto& c : cases) {
    pick(*h, "Category", c.category);
    EXPECT_EQ(h->getByRole("heading", c.heading).tag, "h2");
    EXPECT_EQ(titles(*h), c.titles) << c.category;
  }
}

// Courses with equal keys keep the order in which they were served, in both directions. Three
// courses have 7 purchases and stay new, cheap, lakh. "free" and "unpriced" both sort as price 0,
// and "free" comes first even from high to low, so the descending sort is not simply the ascending
// one reversed.
TEST_F(CourseListTest, SortsStablyWithFreeCoursesAtZero) {
  world.serveCourses(json::array({
      courseRow("new", 1499, {{"purchases_count", 7}}),
      courseRow("free", 0, {{"purchases_count", 12}}),
      courseRow("cheap", 99.5, {{"purchases_count", 7}}),
      courseRow("unpriced", nullptr),
      courseRow("lakh", 150000, {{"purchases_count", 7}}),
  }));
  auto h = open();
  const struct {
    const char* sort;
    std::vector<std::string> titles;
  } cases[] = {
      {"Popularity",
       {"Course free", "Course new", "Course cheap", "Course lakh", "Course unpriced"}},
      {"Price: Low to High",
       {"Course free", "Course unpriced", "Course cheap", "Course new", "Course lakh"}},
      {"Price: High to Low",
       {"Course lakh", "Course new", "Course cheap", "Course free", "Course unpriced"}},
      {"Default", {"Course new", "Course free", "Course cheap", "Course unpriced", "Course lakh"}},
  };
  // Default comes last on purpose: it shows that the served order returns after three other sorts.
  for (const auto& c : cases) {
    pick(*h, "Sort By", c.sort);
    EXPECT_EQ(titles(*h), c.titles) << c.sort;
  }
  // Reads the prices in the served order that the last case left behind. Amounts get two decimals
  // and Indian digit grouping, three digits and then pairs, so 150000 becomes 1,50,000.
  EXPECT_EQ(textsOf(*h, "lc-price"),
            (std::vector<std::string>{"₹1,499.00", "Free", "₹99.50", "Free", "₹1,50,000.00"}));
}

// The query is matched as one piece, blanks included. "c chem" finds "Organic Chemistry" across
// the word gap, but not "Chemistry Basics", which contains both parts separately.
TEST_F(CourseListTest, SearchIgnoresLetterCaseAndKeepsBlanks) {
  world.serveCourses(json::array({courseRow("1", 0, {{"title", "Organic Chemistry"}}),
                                  courseRow("2", 0, {{"title", "Chemistry Basics"}}),
                                  courseRow("3", 0, {{"title", "Physics"}})}));
  auto h = open();
  auto& field = h->getByRole("textbox", "Search courses...");
  const struct {
    const char* text;
    std::vector<std::string> titles;
  } cases[] = {
      {"CHEM", {"Organic Chemistry", "Chemistry Basics"}},
      {"c chem", {"Organic Chemistry"}},
      {"biology", {}},
  };
  for (const auto& c : cases) {
    // Input replaces the earlier text, so the cases do not add up. The field reference is reused,
    // which needs the text box to survive each redraw.
    h->input(field, c.text);
    EXPECT_EQ(titles(*h), c.titles) << c.text;
  }
  h->click(h->getByRole("button", "Clear search"));
  EXPECT_EQ(titles(*h).size(), 3u);
  // The clear button is there only while the box holds text.
  EXPECT_EQ(h->findAllByRole("button", "Clear search").size(), 0u);
}

// Covers both sides of the end of access and all three sources of the pill text. An enrolment with
// an end date decides by that date, so "recent" shows 0 days left despite its course's 30 days.
// Without an end date the course's own days are shown, as for "mine" and "open30", and without
// either it is lifetime access.
TEST_F(CourseListTest, ExpiryFollowsTheEnrolmentThenTheCourse) {
  auto twoHoursAgo = courseRow("recent", 499, {{"expiry_days", 30}});
  auto twoDaysAgo = courseRow("old", 499);
  auto open30 = courseRow("open30", 0, {{"expiry_days", 30}});
  auto mineForever = courseRow("mine", 299, {{"expiry_days", 90}});
  auto lifetime = courseRow("life", 299);
  world.serveCourses(json::array({twoHoursAgo, twoDaysAgo, open30, mineForever, lifetime}));
  // The second argument is the end of the enrolment. "mine" is given none, and the two courses
  // left out are not enrolled.
  world.servePurchases(
      json::array({purchaseRow(twoHoursAgo, fromNow(-hours(2))),
                   purchaseRow(twoDaysAgo, fromNow(-hours(48))), purchaseRow(mineForever)}));
  auto h = open();
  EXPECT_EQ(textsOf(*h, "lc-pill"),
            (std::vector<std::string>{"0 days left", "Expired", "30 days validity",
                                      "90 days validity", "Lifetime Access"}));
  // Only the enrolment that ended two days ago is locked and offers renewal.
  EXPECT_EQ(textsOf(*h, "lc-lock"), std::vector<std::string>{"Expired"});
  // One bar for each of the three enrolled courses, in served order; the two others get a buying
  // button below instead, Enroll when free and Buy when priced.
  EXPECT_EQ(textsOf(*h, "lc-bar"),
            (std::vector<std::string>{"Continue Learning", "Renew Access", "Continue Learning"}));
  EXPECT_EQ(textsOf(*h, "lc-heart on").size(), 3u);
  EXPECT_EQ(textsOf(*h, "lc-action"), (std::vector<std::string>{"Enroll", "Buy"}));

  // Two hours past its end the course still opens.
  auto cards = h->findAll([](const DomNode& n) { return n.tag == "article"; });
  h->click(*cards[0]);
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  EXPECT_EQ(h->router().current().state["course"]["id"], "recent");
  h->router().back();
  h->settle();

  // Two days past, it asks about renewal instead; yes opens a support ticket.
  cards = h->findAll([](const DomNode& n) { return n.tag == "article"; });
  // The answers are used up in order: no for the click on the card, yes for the click on the
  // button.
  h->confirmAnswers = {false, true};
  h->click(*cards[1]);
  EXPECT_EQ(h->router().current().path, "/courses");
  h->click(h->getByRole("button", "Renew Access"));
  // Both ways in ask the same question, hence two equal entries.
  EXPECT_EQ(h->confirms,
            (std::vector<std::string>(
                2, "Your access to this course has expired. Would you like to renew it?")));
  EXPECT_EQ(h->router().current().path, "/chatdetail");
  EXPECT_EQ(
      h->router().current().state["initialMessage"],
      "I would like to renew my subscription for the course: \"Course old\" (ID: old). Please "
      "assist me with the renewal process.");
  EXPECT_EQ(h->router().current().state["forceNewTicket"], true);
}

TEST_F(CourseListTest, ButtonsOpenTheCourseAndTheHeartDoesNothing) {
  world.serveCourses(json::array(
      {courseRow("closed", 499, {{"is_enrollment_closed", true}}), courseRow("paid", 499)}));
  auto h = open();
  h->click(h->getByRole("button", "Favourite"));
  EXPECT_EQ(h->router().current().path, "/courses");
  // A closed enrolment changes the button's label to "Full", but the details page still opens.
  h->click(h->getByRole("button", "Full"));
  EXPECT_EQ(h->router().current().path, "/coursedetails");
  const auto& course = h->router().current().state["course"];
  EXPECT_EQ(course["id"], "closed");
  EXPECT_EQ(course["is_enrollment_closed"], true);
  // This test sets neither a rating nor a review count, yet the details page receives both.
  EXPECT_EQ(course["rating"], 4.5);
  EXPECT_EQ(course["reviewsCount"], 0);
}

// A subject filter has to name a subject found among the courses, so "Free" is ignored there
// although it is a category. A price filter accepts Free and Premium only. Premium is honoured
// even when nothing matches, which gives its heading with 0 cards, as both courses cost nothing.
TEST_F(CourseListTest, AKnownSubjectIsPreselectedAnUnknownOneIsIgnored) {
  world.serveCourses(json::array({courseRow("p", 0, {{"video_subject", "Physics"}}),
                                  courseRow("c", 0, {{"video_subject", "Chemistry"}})}));
  const struct {
    json state;
    const char* heading;
    std::size_t cards;
  } cases[] = {
      {{{"subjectFilter", "Physics"}}, "Physics Courses", 1},
      {{{"subjectFilter", "Astronomy"}}, "All Courses", 2},
      {{{"subjectFilter", "Free"}}, "All Courses", 2},
      {{{"priceFilter", "Free"}}, "Free Courses", 2},  // the dashboard's price tiles
      {{{"priceFilter", "Premium"}}, "Premium Courses", 0},
      {{{"priceFilter", "Physics"}}, "All Courses", 2},
      {nullptr, "All Courses", 2},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh screen, because the preselection comes from the state passed on
    // opening.
    auto h = open(c.state);
    EXPECT_NE(h->findByText(c.heading), nullptr) << c.state.dump();
    EXPECT_EQ(titles(*h).size(), c.cards) << c.state.dump();
  }
}

TEST_F(CourseListTest, BareAndHostileCoursesMakeTidyCards) {
  // Written out by hand instead of with courseRow, so that the fields not listed are really absent
  // and the card has to use its fallbacks.
  world.serveCourses(
      json::array({{{"id", "bare"},
                    {"title", "<b>Bare</b>"},
                    {"price", nullptr},
                    {"description", "<script>alert(1)</script> **Learn** [more](javascript:x)"}}}));
  auto h = open();
  EXPECT_EQ(titles(*h), std::vector<std::string>{"<b>Bare</b>"});
  // The script goes together with its content, the emphasis marks are dropped, and the link keeps
  // its text but not its target.
  EXPECT_EQ(textsOf(*h, "lc-preview"), std::vector<std::string>{"Learn more"});
  // Three neighbouring texts read without separators: "0 lessons", "0m" and "0 Students".
  EXPECT_EQ(textsOf(*h, "lc-stats"), std::vector<std::string>{"0 lessons0m0 Students"});
  EXPECT_EQ(textsOf(*h, "lc-instructor-name"), std::vector<std::string>{"Instructor"});
  EXPECT_EQ(textsOf(*h, "lc-subject"), std::vector<std::string>{"Development"});
  EXPECT_EQ(textsOf(*h, "lc-price"), std::vector<std::string>{"Free"});
  EXPECT_NE(h->findByAttr(
                "src", "https://images.unsplash.com/photo-1516321318423-f06f85e504b3?w=1200&q=80"),
            nullptr);
  // Nothing the author wrote became markup.
  EXPECT_TRUE(
      h->findAll([](const DomNode& n) { return n.tag == "script" || n.tag == "b"; }).empty());
}

// The durations are in seconds: 3000 + 661 = 3661, which is 1h 1m with the last second dropped.
// The live chapter has no duration and adds nothing to the time, but still counts as the third
// lesson.
TEST_F(CourseListTest, LessonsDurationAndInstructorComeFromTheCourse) {
  world.serveCourses(
      json::array({courseRow("full", 10,
                             {{"purchases_count", 42},
                              {"teacher", {{"name", "Dr. Rohan Iyer"}, {"profile_image", nullptr}}},
                              {"chapters", json::array({{{"id", "h1"}, {"duration", 3000}},
                                                        {{"id", "h2"}, {"duration", 661}},
                                                        {{"id", "h3"}, {"is_live", true}}})}})}));
  auto h = open();
  EXPECT_EQ(textsOf(*h, "lc-stats"), std::vector<std::string>{"3 lessons1h 1m42 Students"});
  EXPECT_EQ(textsOf(*h, "lc-instructor-name"), std::vector<std::string>{"Dr. Rohan Iyer"});
  // With no profile image the avatar address is built from the teacher's name, its spaces written
  // as plus signs.
  EXPECT_NE(
      h->findByAttr("src", "https://ui-avatars.com/api/?name=Dr.+Rohan+Iyer&background=random"),
      nullptr);
}

TEST_F(CourseListTest, AFailedReloadShowsTheErrorAndKeepsTheCards) {
  world.serveCourses(json::array({courseRow("kept", 0)}));
  auto h = open();
  // Stops here if the first load brought nothing, since the check for kept cards would then mean
  // nothing.
  ASSERT_EQ(titles(*h).size(), 1u);
  // The service is down for both loads (a success of either clears the
  // store's one error).
  world.http->on("GET", "/rest/v1/courses", 500, R"({"message":"database is resting"})");
  world.http->on("GET", "/rest/v1/purchases", 500, R"({"message":"database is resting"})");
  auto again = open();
  // The text shown is the message field of the service's answer.
  EXPECT_EQ(textsOf(*again, "catalog-error"), std::vector<std::string>{"database is resting"});
  EXPECT_EQ(titles(*again), std::vector<std::string>{"Course kept"});
}

TEST_F(CourseListTest, ShowsASpinnerWhileLoading) {
  // Held before opening, so the load cannot finish; settle() inside open() returns while the
  // answer is still outstanding.
  world.wire->pause();
  auto h = open();
  EXPECT_NE(h->findByAttr("aria-label", "Loading courses"), nullptr);
  EXPECT_TRUE(titles(*h).empty());
  world.wire->release();
  h->settle();
  EXPECT_EQ(h->findByAttr("aria-label", "Loading courses"), nullptr);
}

TEST_F(CourseListTest, AnEnrolmentRedrawsOnlyItsCard) {
  json rows = json::array();
  for (int i = 0; i < 40; ++i) rows.push_back(courseRow("c" + std::to_string(i), 100));
  world.serveCourses(rows);
  auto h = open();
  // As a finished load leaves it: the student now holds course 17.
  EnrolledCourse enrolled;
  // The id is enough to tie the enrolment to its card.
  enrolled.id = "c17";
  // Sets the store directly instead of loading again, so the edits counted below come from this
  // one change.
  world.courses->myCourses.set(std::vector<EnrolledCourse>{enrolled});
  h->settle();
  EXPECT_EQ(textsOf(*h, "lc-bar"), std::vector<std::string>{"Continue Learning"});
  // With 40 cards, even a single edit in each would go past this limit.
  EXPECT_LE(h->lastEdits().size(), 20u) << h->lastEdits().dump();
}

}  // namespace
}  // namespace kestrova
