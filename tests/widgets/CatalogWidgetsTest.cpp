/*
 * Draws the course card and the two pickers in a Harness, a tree of nodes that tests can search,
 * click and compare without a browser. Small host components hold the state: a test changes it,
 * asks for a redraw, lets the harness settle and reads the text or attributes back. Time is fixed
 * and opened courses are collected in a list, so each result is exact. The text preview and the
 * JSON of a course are checked as plain function calls.
 */
#include <gtest/gtest.h>

#include "frontend/runtime/testing/Harness.h"
#include "frontend/widgets/CardPreview.h"
#include "frontend/widgets/CategoryPicker.h"
#include "frontend/widgets/CourseCard.h"
#include "frontend/widgets/CourseRoute.h"
#include "frontend/widgets/OptionPicker.h"

namespace kestrova {
namespace {

using format::Instant;
using format::parseInstant;
using std::chrono::milliseconds;
using testing::DomNode;
using testing::Harness;

// A fixed moment keeps the expiry cases independent of the real clock. The literal has to parse,
// as the optional is dereferenced at once.
const Instant kNow = *parseInstant("2026-03-05T12:00:00.000Z");

// The first node under `root` carrying the class `name`.
DomNode* withClass(DomNode& root, std::string_view name) {
  if (const auto* cls = root.attr("class")) {
    // Padding both sides with spaces matches whole class names only: looking for "badge" finds
    // "toast badge" but not "badge-row".
    std::string padded = " " + *cls + " ";
    if (padded.find(" " + std::string(name) + " ") != std::string::npos) return &root;
  }
  // Depth first and parent before child, so the result is the first match in document order.
  for (auto& child : root.children) {
    if (auto* found = withClass(*child, name)) return found;
  }
  return nullptr;
}

// An empty price is kept apart from 0, so the tests can show that both read as "Free".
CourseRecord course(std::string id, std::optional<double> price) {
  CourseRecord c;
  c.id = std::move(id);
  c.title = "Course " + c.id;
  c.price = price;
  c.thumbnail_url = "http://127.0.0.1:9/" + c.id + ".jpg";
  return c;
}

// An empty expiry means access without an end; the price table expects ENROLLED for it.
EnrolledCourse enrolment(std::string id, std::optional<std::string> expiry) {
  EnrolledCourse e;
  e.id = std::move(id);
  e.enrollment.expiry_date = std::move(expiry);
  return e;
}

// Cards drawn as the dashboard draws them: lazy views of their items.
struct CardGrid : Component {
  // Tests change this list directly. Nothing watches it, so redraw() has to follow each change.
  std::vector<CourseCardItem> items;
  Element render() override {
    auto grid = div().cls("grid");
    // The key ties a card to its course across redraws, and lazy() lets a card with an unchanged
    // item be skipped. The test that counts edits depends on this line.
    for (const auto& item : items) grid.add(lazy(courseCard, item).key(item.id));
    return grid;
  }
  void redraw() { invalidate(); }
};

class CourseCardTest : public ::testing::Test {
 protected:
  // One card for `c` among `mine`.
  DomNode& show(const CourseRecord& c, const std::vector<EnrolledCourse>& mine = {}) {
    // Replaces the whole list, so the single article found afterwards is this card; at(0) throws
    // if none was drawn.
    grid->items = {courseCardItem(c, mine, kNow, open)};
    grid->redraw();
    h.settle();
    return *h.findAll([](const DomNode& n) { return n.tag == "article"; }).at(0);
  }
  static std::string textOf(DomNode& card, const std::string& cls) {
    auto* node = withClass(card, cls);
    return node ? node->textContent() : "<none>";
  }

  // The harness is declared last, so it is destroyed first, while the loop and the list of opened
  // courses still exist.
  Loop loop;
  std::vector<std::string> opened;
  OpenCourse open = [this](const std::string& id) { opened.push_back(id); };
  // A plain pointer, because the harness takes ownership on the next line. It stays usable for as
  // long as h lives and must not be deleted here.
  CardGrid* grid = new CardGrid;
  Harness h{std::unique_ptr<Component>(grid)};
};

TEST_F(CourseCardTest, PriceBadgeAndButtonFollowPriceAndEnrolment) {
  const auto justNow = format::formatInstant(kNow);
  const auto aMomentAgo = format::formatInstant(kNow - milliseconds(1));
  // 0 and no price both give "Free" and "Enroll Now". 150000 is grouped the Indian way, as
  // 1,50,000. An enrolment in another course changes nothing, even when it has expired.
  const struct {
    std::optional<double> price;
    std::vector<EnrolledCourse> mine;
    const char* priceTag;
    const char* badge;
    const char* button;
  } cases[] = {
      {1499, {}, "₹1,499.00", "<none>", "Buy Now"},
      {0, {}, "Free", "<none>", "Enroll Now"},
      {std::nullopt, {}, "Free", "<none>", "Enroll Now"},
      {150000, {enrolment("c", std::nullopt)}, "₹1,50,000.00", "ENROLLED", "Continue Learning"},
      // The expiry instant itself still counts; a millisecond later it is over,
      // even though lists still show 0 days left then.
      {499, {enrolment("c", justNow)}, "₹499.00", "ENROLLED", "Continue Learning"},
      {499, {enrolment("c", aMomentAgo)}, "₹499.00", "EXPIRED", "Renew Access"},
      {499, {enrolment("other", aMomentAgo)}, "₹499.00", "<none>", "Buy Now"},
  };
  for (const auto& c : cases) {
    auto& card = show(course("c", c.price), c.mine);
    EXPECT_EQ(textOf(card, "cc-price"), c.priceTag);
    EXPECT_EQ(textOf(card, "cc-badge"), c.badge) << c.priceTag;
    EXPECT_EQ(textOf(card, "cc-button"), c.button) << c.priceTag;
  }
}

TEST_F(CourseCardTest, RatingPreviewAndPictureDegradeTidily) {
  auto rated = course("r", 10);
  rated.rating = 4.333;
  rated.reviewsCount = 3;
  rated.description = "## Intro\n**Bold** start " + std::string(120, 'x');
  auto& card = show(rated);
  EXPECT_EQ(textOf(card, "cc-rating"), "4.3(3 reviews)");
  // The marks are stripped before the text is cut: "Intro", the newline and "Bold start " take 5 +
  // 1 + 11 = 17 characters, so 83 of the 120 x's fit into a limit of 100.
  EXPECT_EQ(textOf(card, "cc-preview"), "Intro\nBold start " + std::string(83, 'x'));

  // No picture, no description, no price, no review, and markup in the title.
  CourseRecord bare;
  bare.id = "b";
  // The title must be drawn as text. If it were taken as markup, a second picture would turn up in
  // the count of exactly one below.
  bare.title = "<img src=x onerror=alert(1)>";
  auto& plain = show(bare);
  EXPECT_EQ(textOf(plain, "cc-title"), "<img src=x onerror=alert(1)>");
  // With no review the card shows 4.5 beside a count of 0, not an empty or zero rating.
  EXPECT_EQ(textOf(plain, "cc-rating"), "4.5(0 reviews)");
  EXPECT_EQ(textOf(plain, "cc-preview"), "");
  auto pictures = h.findAllByRole("img");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(*pictures[0]->attr("src"),
            "https://images.unsplash.com/photo-1516321318423-f06f85e504b3?w=600&q=80");

  // The service is out of reach: a book tile takes the picture's place.
  h.fire(*pictures[0], "error");
  EXPECT_TRUE(h.findAllByRole("img").empty());
  EXPECT_NE(h.findByAttr("class", "course-picture failed"), nullptr);
}

// Two clicks must leave exactly two entries. The button sits inside a card that is clickable
// itself, so a click handled by both would add a third.
TEST_F(CourseCardTest, CardAndButtonOpenTheCourseOnce) {
  auto& card = show(course("c7", 0));
  h.click(card);
  h.click(h.getByRole("button", "Enroll Now"));
  EXPECT_EQ(opened, (std::vector<std::string>{"c7", "c7"}));
}

TEST_F(CourseCardTest, OneCardsChangeRedrawsOnlyThatCard) {
  for (int i = 0; i < 50; ++i) {
    grid->items.push_back(courseCardItem(course("c" + std::to_string(i), 100), {}, kNow, open));
  }
  grid->redraw();
  h.settle();
  // Only entry 20 gets a different item; the others keep theirs, so their cards have no reason to
  // be drawn again.
  grid->items[20] =
      courseCardItem(course("c20", 100), {enrolment("c20", std::nullopt)}, kNow, open);
  grid->redraw();
  h.settle();
  // The badge appears and the button changes: nothing of the other 49 cards.
  EXPECT_LE(h.lastEdits().size(), 12u) << h.lastEdits().dump();
  EXPECT_NE(h.findByText("ENROLLED"), nullptr);
}

TEST(CardPreview, ShowsTheTextOfMarkdownAndHtmlDescriptions) {
  // A "<" before a space is kept as text, while the lone ">" in "7 > 3" is dropped. Script content
  // disappears altogether, entities are decoded, and the edges of paragraphs and list items become
  // single spaces.
  const struct {
    const char* description;
    const char* preview;
  } cases[] = {
      {"", ""},
      {"## Algebra\n\n**Linear** equations, 5 < 6 and 7 > 3",
       "Algebra\n\nLinear equations, 5 < 6 and 7 3"},
      {"<p>Master <strong>Newton&#39;s laws</strong>.</p><ul><li>40 "
       "problems</li><li>Live</li></ul>",
       "Master Newton's laws. 40 problems Live"},
      {"<script>alert(1)</script><img src=x onerror=alert(2)>Safe &amp; sound", "Safe & sound"},
  };
  for (const auto& c : cases) EXPECT_EQ(cardPreview(c.description), c.preview) << c.description;
}

TEST(CourseRoute, CarriesTheWholeRecordWithItsRating) {
  Loop loop;
  auto c = course("c1", std::nullopt);
  c.rating = 4.7;
  c.reviewsCount = 3;
  c.chapters.push_back({});
  c.chapters[0].id = "h1";
  c.chapters[0].duration = 90;
  auto json = courseJson(c);
  EXPECT_EQ(json["id"], "c1");
  // A missing price has to travel as null; 0 would turn "no price" into a real one for the screen
  // that reads it.
  EXPECT_TRUE(json["price"].is_null());
  EXPECT_EQ(json["chapters"][0]["duration"], 90);
  EXPECT_EQ(json["rating"], 4.7);
  EXPECT_EQ(json["reviewsCount"], 3);
}

// ---- Pickers ---------------------------------------------------------------

struct PickerHost : Component {
  std::string selected = "Default";
  std::vector<std::string> chosen;
  // Chooses which picker render() draws. Set it before the harness is built, or the first draw
  // shows the other one.
  bool categories = false;
  Element render() override {
    // The selection lives in the host, not in the picker: the new label appears only because this
    // callback stores the option and asks for a redraw.
    auto onSelect = [this](const std::string& option) {
      chosen.push_back(option);
      selected = option;
      invalidate();
    };
    if (categories) {
      // counts runs parallel to filters by position, giving All 5, Math 2 and Free 1.
      return categoryPicker({.filters = {"All", "Math", "Free"},
                             .selectedFilter = selected,
                             .onSelect = onSelect,
                             .counts = {5, 2, 1}});
    }
    return component<OptionPicker>(
        OptionPickerProps{.label = "Sort By",
                          .options = {"Default", "Popularity", "Price: Low to High"},
                          .selected = selected,
                          .onSelect = onSelect});
  }
};

TEST(OptionPicker, OpensChoosesAndCloses) {
  Loop loop;
  auto* host = new PickerHost;
  Harness h{std::unique_ptr<Component>(host)};
  // Finds the field anew on each call, so no reference is carried across a redraw.
  auto field = [&]() -> DomNode& { return *h.findByAttr("aria-haspopup", "true"); };
  EXPECT_EQ(*field().attr("aria-label"), "Sort By: Default");
  EXPECT_EQ(h.findByText("Select Sort By"), nullptr);

  h.click(field());
  EXPECT_NE(h.findByText("Select Sort By"), nullptr);
  auto* chosen = h.findByAttr("aria-pressed", "true");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->textContent(), "Default");
  h.click(h.getByRole("button", "Popularity"));
  EXPECT_EQ(host->chosen, std::vector<std::string>{"Popularity"});
  EXPECT_EQ(h.findByText("Select Sort By"), nullptr);
  EXPECT_EQ(*field().attr("aria-label"), "Sort By: Popularity");

  // A click beside the panel, or Escape, closes it without choosing.
  h.click(field());
  // The layer surrounds the panel, so clicking it counts as a click beside the options.
  h.click(*h.findByAttr("class", "picker-layer"));
  EXPECT_EQ(h.findByText("Select Sort By"), nullptr);
  h.click(field());
  h.key(field(), "Escape");
  EXPECT_EQ(h.findByText("Select Sort By"), nullptr);
  // Still one entry, the "Popularity" chosen earlier: neither way of closing may report a choice.
  EXPECT_EQ(host->chosen.size(), 1u);
}

TEST(CategoryPicker, ShowsCountsWithoutAHeading) {
  Loop loop;
  auto* host = new PickerHost;
  host->categories = true;
  host->selected = "All";
  Harness h{std::unique_ptr<Component>(host)};
  h.click(*h.findByAttr("aria-haspopup", "true"));
  EXPECT_EQ(h.findByText("Select Category"), nullptr);
  std::vector<std::string> rows;
  for (auto* row : h.findAll([](const DomNode& n) {
         auto* cls = n.attr("class");
         // Tests the start of the class attribute, so rows with further classes after
         // "picker-option" are counted too.
         return n.tag == "button" && cls && cls->starts_with("picker-option");
       })) {
    rows.push_back(row->textContent());
  }
  // textContent joins the label and its count without a gap, so "All" with 5 reads "All5".
  EXPECT_EQ(rows, (std::vector<std::string>{"All5", "Math2", "Free1"}));
  h.click(h.getByRole("button", "Math2"));
  // The callback gets the bare filter name; the count belongs to the display only.
  EXPECT_EQ(host->chosen, std::vector<std::string>{"Math"});
}

}  // namespace
}  // namespace kestrova
