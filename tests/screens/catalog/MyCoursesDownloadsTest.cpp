/*
 * Checks the Downloads tab of My Courses against real files in a temporary folder: listing and
 * sizes, playing, deleting, expiry and search. The fixture writes the downloads of two students
 * and opens the store for one of them; open() then hands that store to the app and switches to the
 * tab. Tests check the page, and after a deletion the disk too, because a lesson has to disappear
 * from both.
 */
#include <gtest/gtest.h>

#include "frontend/downloads/DownloadStore.h"
#include "frontend/screens/catalog/MyCoursesScreen.h"
#include "tests/downloads/KeptDownload.h"
#include "tests/screens/catalog/CatalogWorld.h"

namespace kestrova {
namespace {

using nlohmann::json;
using std::chrono::hours;
using testing::CatalogWorld;
using testing::courseRow;
using testing::Harness;
using testing::keepDownload;
using testing::keptItem;
using testing::purchaseRow;
using testing::RouteHost;
using testing::textsOf;

// Every test starts with the same four lessons of student u1: two in Physics with no end of access
// set here, and two in Zoology, whose access is over.
class DownloadsTabTest : public ::testing::Test {
 protected:
  DownloadsTabTest() {
    auto expired = keptItem("gone", "Zoology", "z1", "Cells");
    // Two hours past the end already stops a paid download from playing. There are no spare hours
    // here.
    expired.accessEnds = format::nowInstant() - hours(2);
    auto free = keptItem("gone", "Zoology", "z2", "Free sample");
    // Same course and same end, but marked free, so this lesson has to stay playable.
    free.free = true;
    free.accessEnds = expired.accessEnds;
    keepDownload(root(), "u1", keptItem("phys", "Physics", "p2", "Forces"), 3 * 1024 * 1024);
    keepDownload(root(), "u1", keptItem("phys", "Physics", "p1", "Motion"), 1024 * 1024);
    keepDownload(root(), "u1", expired, 2048);
    keepDownload(root(), "u1", free, 1024);
    // The same course kept by another student; it must not show up in u1's list or totals, nor be
    // deleted with them.
    keepDownload(root(), "u2", keptItem("phys", "Physics", "p3", "Someone else's"), 10);
    // Opened last, when the files are already in place.
    store.open("u1");
  }
  std::filesystem::path root() { return world.dir / "downloads"; }
  std::unique_ptr<Harness> open() {
    auto app = world.app();
    // The app holds only a pointer, so the store has to outlive the harness; as a fixture member
    // it does.
    app.downloads = &store;
    auto h = std::make_unique<Harness>(
        std::make_unique<RouteHost<MyCoursesScreen>>(app, "/mycourses"), "/");
    h->router().navigate("/mycourses");
    h->settle();
    h->click(h->getByRole("button", "Downloads"));
    return h;
  }

  CatalogWorld world;
  // Has to stay below `world`: members are built in the order they are declared, and root() reads
  // world.dir.
  downloads::DownloadStore store{root()};
};

TEST_F(DownloadsTabTest, ListsTheStudentsDownloadsByCourseWithSizesAndTheTotal) {
  auto h = open();
  // Physics is 3 MB + 1 MB, Zoology 2048 + 1024 bytes = 3 KB.
  EXPECT_EQ(textsOf(*h, "dl-course-size"), (std::vector<std::string>{"4.00 MB", "3.00 KB"}));
  EXPECT_EQ(textsOf(*h, "dl-title"),
            (std::vector<std::string>{"Forces", "Motion", "Cells", "Free sample"}));
  // The 3 KB vanish in rounding: 4 MB + 3 KB is about 4.003 MB. The button's label follows
  // directly because the whole row is read as one text.
  EXPECT_EQ(textsOf(*h, "dl-summary").front(),
            "4 lessons · 4.00 MB on this computerDelete all downloads");
  EXPECT_EQ(textsOf(*h, "dl-meta")[0], "Video · 3.00 MB · Ready to watch offline");
  // Expired access: the course says so and its paid lesson does not play.
  EXPECT_EQ(textsOf(*h, "dl-badge"), std::vector<std::string>{"EXPIRED"});
  EXPECT_EQ(textsOf(*h, "dl-meta")[2], "Video · 2.00 KB · Access expired: it does not play");
  // The attribute's presence is what disables the button, so a null pointer means enabled.
  EXPECT_NE(h->getByRole("button", "Play Cells").attr("disabled"), nullptr);
  EXPECT_EQ(h->getByRole("button", "Play Free sample").attr("disabled"), nullptr);
}

TEST_F(DownloadsTabTest, PlayOpensThePlayerOnTheLesson) {
  auto h = open();
  h->click(h->getByRole("button", "Play Motion"));
  EXPECT_EQ(h->router().current().path, "/chapterplayer");
  const auto& state = h->router().current().state;
  EXPECT_EQ(state["courseId"], "phys");
  EXPECT_EQ(state["chapterId"], "p1");
  EXPECT_EQ(state["courseTitle"], "Physics");

  h->router().back();
  h->settle();
  // Coming back, the test chooses the tab again before looking for the lesson.
  h->click(h->getByRole("button", "Downloads"));
  h->click(h->getByRole("button", "Play Cells"));  // disabled on the page, refused here too
  EXPECT_EQ(h->router().current().path, "/mycourses");
}

TEST_F(DownloadsTabTest, DeletesOneACourseOrAllAfterAsking) {
  auto h = open();
  h->click(h->getByRole("button", "Delete Motion"));
  EXPECT_EQ(textsOf(*h, "dl-title"), (std::vector<std::string>{"Forces", "Cells", "Free sample"}));
  // The lesson's whole folder has to go, not just its row.
  EXPECT_FALSE(std::filesystem::exists(root() / "u1" / "phys" / "chapter-p1"));

  // First the refusal, which has to leave all three remaining lessons listed, then the same click
  // with a yes.
  h->defaultConfirm = false;
  h->click(h->getByRole("button", "Delete course Zoology"));
  EXPECT_EQ(h->confirms.back(),
            "Delete every downloaded lesson of \"Zoology\" from this computer?");
  EXPECT_EQ(textsOf(*h, "dl-title").size(), 3u);
  h->defaultConfirm = true;
  h->click(h->getByRole("button", "Delete course Zoology"));
  EXPECT_EQ(textsOf(*h, "dl-title"), std::vector<std::string>{"Forces"});
  EXPECT_FALSE(std::filesystem::exists(root() / "u1" / "gone"));

  h->click(h->getByRole("button", "Delete all downloads"));
  EXPECT_EQ(h->confirms.back(), "Delete all downloaded lessons from this computer?");
  EXPECT_NE(h->findByText("No downloaded lessons yet. Use \"Download for offline viewing\" under a "
                          "lesson's video to keep it on this computer."),
            nullptr);
  EXPECT_TRUE(
      std::filesystem::exists(root() / "u2" / "phys" / "chapter-p3"));  // not this student's
}

// The kept files still say that access ended two hours ago. The purchase served here ends in 30
// days and overrides that, so the badge goes and the paid lesson plays again.
TEST_F(DownloadsTabTest, ARenewalMovesTheEndOfAccess) {
  world.servePurchases(json::array({purchaseRow(courseRow("gone", 0, {{"title", "Zoology"}}),
                                                testing::fromNow(hours(24 * 30)))}));
  auto h = open();
  EXPECT_TRUE(textsOf(*h, "dl-badge").empty());
  EXPECT_EQ(h->getByRole("button", "Play Cells").attr("disabled"), nullptr);
}

TEST_F(DownloadsTabTest, SearchNarrowsByLessonOrCourseTitle) {
  auto h = open();
  auto& field = h->getByRole("textbox", "Search my courses...");
  // Neither lesson has "zoo" in its title; they are found through their course, Zoology.
  h->input(field, "zoo");
  EXPECT_EQ(textsOf(*h, "dl-title"), (std::vector<std::string>{"Cells", "Free sample"}));
  // Matches one lesson's own title, so Motion stays hidden although it belongs to the same course.
  h->input(field, "FORCE");
  EXPECT_EQ(textsOf(*h, "dl-title"), std::vector<std::string>{"Forces"});
  h->input(field, "nothing");
  // A search without results has its own text, different from the one for having no downloads.
  EXPECT_NE(h->findByText("No downloaded lessons match your search."), nullptr);
}

}  // namespace
}  // namespace kestrova
