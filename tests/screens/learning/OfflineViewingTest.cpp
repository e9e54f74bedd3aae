/*
 * Runs ChapterPlayerScreen together with a real DownloadStore, while the backend is scripted and
 * the videos come from a loopback server. Tests navigate a small shell to the player, start,
 * cancel or delete downloads, and read the src of the media-player island to see which copy would
 * play. Downloads progress on the world's event loop, so a test runs that loop until the store
 * reports the wanted state and settles the harness before it reads the page.
 */
#include <gtest/gtest.h>

#include "frontend/downloads/DownloadStore.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/learning/ChapterPlayerScreen.h"
#include "tests/downloads/TestServer.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova::learning {
namespace {

using downloads::DownloadState;
using nlohmann::json;
using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// Exactly 300 KB, the size that the expected page texts spell out.
const std::string kVideo(300 * 1024, 'v');

// Shows the player on its route and a plain text elsewhere, so that a test can leave the player
// and come back to it. The key is the path alone: another chapter on the same route keeps the same
// key.
class Shell : public Component {
 public:
  explicit Shell(AppContext app) : app_(app) {}
  Element render() override {
    const auto& path = router().current().path;
    if (path == "/chapterplayer") return component<ChapterPlayerScreen>(app_).key(path);
    return div().text("Elsewhere");
  }

 private:
  AppContext app_;
};

// The player over a scripted backend, with the videos on a loopback server
// and a real download store in the world's temporary folder.
class OfflineViewingTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so the harness already exists, but it starts on "/elsewhere"
  // and the player requests nothing before these answers are in place.
  OfflineViewingTest() {
    world.http->on("GET", "/rest/v1/courses", 200, course().dump());
    // Answers like a read of a single row: the chapter is picked by the id filter in the URL, gets
    // the attachments field that course() leaves out, and an unknown id gives 406.
    world.http->on("GET", "/rest/v1/chapters", [this](const HttpRequest& r) {
      const auto whole = course();
      for (const auto& c : whole["chapters"]) {
        if (r.url.find("id=eq." + c["id"].get<std::string>()) != std::string::npos) {
          auto row = c;
          row["attachments"] = json::array();
          return Result<HttpResponse>(ScriptedTransport::json(200, row.dump()));
        }
      }
      return Result<HttpResponse>(ScriptedTransport::json(406, R"({"message":"no row"})"));
    });
    world.http->on("GET", "/rest/v1/chapter_progress", 200, "[]");
    world.http->on("GET", "/rest/v1/course_reviews", 200, "[]");
    setAccess(true);
    UserProfile user;
    user.id = "u1";
    user.name = "Ana Student";
    world.session->user.set(user);
    // The store keeps its files by user, which is why "u1" appears in the local address checked
    // later.
    store.open("u1");
  }

  // c1: a demo chapter with lessons l1 (free) and l2; c2: a paid chapter;
  // c3: a chapter whose video is on YouTube.
  json course() {
    auto lesson = [&](const char* id, int position, bool free, const char* title) {
      return json{{"id", id},
                  {"title", title},
                  {"position", position},
                  {"is_free", free},
                  {"video_url", server.url(std::string("/media/") + id + ".mp4")}};
    };
    return {
        {"id", "course-1"},
        {"title", "Mechanics"},
        {"chapters",
         {{{"id", "c1"},
           {"title", "Motion"},
           {"position", 1},
           {"is_demo", true},
           {"video_url", server.url("/media/c1.mp4")},
           {"lessons", {lesson("l1", 1, true, "Distance"), lesson("l2", 2, false, "Velocity")}}},
          {{"id", "c2"},
           {"title", "Forces"},
           {"position", 2},
           {"is_demo", false},
           {"video_url", server.url("/media/c2.mp4")},
           {"lessons", json::array()}},
          {{"id", "c3"},
           {"title", "Energy"},
           {"position", 3},
           {"is_demo", false},
           {"video_url", "https://www.youtube.com/watch?v=abcdefghijk"},
           {"lessons", json::array()}}}}};
  }
  // Switches the purchase on or off. The remembered access answers are cleared too, otherwise a
  // result from an earlier case could outlast the change.
  void setAccess(bool access) {
    world.http->on("GET", "/rest/v1/purchases", 200,
                   access ? R"([{"id":"p1","status":"success"}])" : "[]");
    world.courses->hasAccessMap.set({});
  }
  // Adds this fixture's store to the world's context. It is called while the harness is being
  // initialised, so it may only use members declared before that one.
  AppContext app() {
    auto context = world.app();
    context.downloads = &store;
    return context;
  }
  // Without a lesson the state has no lessonId, which selects the chapter's own video.
  void open(const std::string& chapter, std::optional<std::string> lesson = std::nullopt) {
    json state = {{"courseId", "course-1"}, {"chapterId", chapter}};
    if (lesson) state["lessonId"] = *lesson;
    h.router().navigate("/chapterplayer", state);
    h.settle();
  }
  // Takes the player off the page, so the next open() mounts a new one that chooses its source and
  // checks access afresh.
  void leave() {
    h.router().navigate("/elsewhere");
    h.settle();
  }
  // Gives the address handed to the media player, or an empty string when no player is on the
  // page.
  std::string source() {
    auto* player = h.findIsland("media-player");
    return player ? player->islandProps["src"].get<std::string>() : "";
  }
  // Runs the event loop until the entry exists and has the wanted state, then lets the page catch
  // up. The state is read again at the end, so the caller sees what the store holds after
  // settling.
  DownloadState waitFor(const std::string& key, DownloadState state) {
    world.loop.runUntil([&] {
      auto it = store.downloads.peek().find(key);
      return it != store.downloads.peek().end() && it->second.state == state;
    });
    h.settle();
    return store.downloads.peek().at(key).state;
  }
  bool offersDownload() { return h.findByText("Download for offline viewing") != nullptr; }

  // Serves the same bytes for any path, honouring the requested range. Paths containing "slow" are
  // paced, so a download lasts long enough to be watched and cancelled.
  testing::TestServer server{[](const std::string& path, const std::string& range) {
    auto reply = testing::fileReply(kVideo, range);
    if (path.find("slow") != std::string::npos) reply.pace = std::chrono::milliseconds(150);
    return reply;
  }};
  FrameWorld world;
  downloads::DownloadStore store{world.dir / "downloads"};
  // Stays last: its initialiser calls app(), which needs the world and the store. It is also
  // destroyed first, before the store its player uses.
  Harness h{std::make_unique<Shell>(app()), "/elsewhere"};
};

TEST_F(OfflineViewingTest, TheDownloadActionFollowsTheAccessRule) {
  // A purchase opens any stored video. Without one, a chapter's video needs the demo mark and a
  // lesson its own free mark; a demo chapter does not open its paid lessons.
  struct Case {
    const char* chapter;
    std::optional<std::string> lesson;
    bool access, offered;
  } cases[] = {
      {"c1", std::nullopt, false, true},  // a demo chapter
      {"c1", "l1", false, true},          // a free lesson
      {"c1", "l2", false, false},         // a paid lesson of a demo chapter
      {"c2", std::nullopt, false, false},
      {"c2", std::nullopt, true, true},
      {"c1", "l2", true, true},
      {"c3", std::nullopt, true, false},  // a YouTube video cannot be kept
  };
  for (const auto& c : cases) {
    setAccess(c.access);
    open(c.chapter, c.lesson);
    EXPECT_EQ(offersDownload(), c.offered) << c.chapter << c.lesson.value_or("") << c.access;
    leave();
  }
}

TEST_F(OfflineViewingTest, ADownloadShowsItsProgressThenPlaysFromThisComputer) {
  open("c2");
  // Kept for two comparisons: finishing a download must not change the source, and deleting it
  // must bring this address back.
  const auto network = source();
  h.click(h.getByText("Download for offline viewing"));
  const auto key = downloads::itemKey("course-1", "c2", std::nullopt);
  ASSERT_EQ(waitFor(key, DownloadState::Complete), DownloadState::Complete);
  EXPECT_NE(h.findByText("Downloaded · 300 KB on this computer"), nullptr);
  EXPECT_EQ(source(), network);  // the video playing is not restarted

  // The local copy is chosen when the player opens, so the switch shows only after leaving and
  // returning.
  leave();
  open("c2");
  EXPECT_TRUE(source().starts_with("http://127.0.0.1:")) << source();
  // The video server is on loopback as well, so it is this ending, built from user, course and
  // chapter, that identifies the local copy.
  EXPECT_TRUE(source().ends_with("/u1/course-1/chapter-c2/video.mp4")) << source();

  h.click(h.getByText("Delete download"));
  // Deleting while the local copy is the source puts the player back on the network address
  // without reopening it.
  EXPECT_TRUE(store.downloads.peek().empty());
  EXPECT_EQ(source(), network);
  EXPECT_TRUE(offersDownload());
}

TEST_F(OfflineViewingTest, ARunningDownloadShowsPercentageSizeAndSpeedAndCanBeCancelled) {
  world.http->on("GET", "/rest/v1/courses", [this](const HttpRequest&) {
    auto slow = course();
    // Index 1 is chapter c2, the one opened below.
    slow["chapters"][1]["video_url"] = server.url("/media/slow-c2.mp4");
    return Result<HttpResponse>(ScriptedTransport::json(200, slow.dump()));
  });
  open("c2");
  h.click(h.getByText("Download for offline viewing"));
  const auto key = downloads::itemKey("course-1", "c2", std::nullopt);
  // Waits for a measured speed instead of the mere start, because the figures checked below
  // include one.
  world.loop.runUntil([&] {
    auto it = store.progress.peek().find(key);
    return it != store.progress.peek().end() && it->second.bytesPerSecond > 0;
  });
  h.settle();
  auto& bar = h.getByRole("progressbar", "Download progress");
  EXPECT_NE(bar.attr("aria-valuenow"), nullptr);
  auto figures = h.findAll(
      [](const DomNode& n) { return n.attr("class") && *n.attr("class") == "cp-dl-figures"; });
  ASSERT_EQ(figures.size(), 1u);
  const auto text = figures[0]->textContent();
  // The figures have the form "40% · 120 KB of 300 KB · …/s". Only the fixed parts are compared,
  // since the amounts depend on timing.
  EXPECT_NE(text.find("% · "), std::string::npos) << text;
  EXPECT_NE(text.find(" of 300 KB · "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("/s")) << text;

  h.click(h.getByText("Cancel"));
  EXPECT_TRUE(offersDownload());
  // The download offer returns at once, but the folder is removed later, so the loop has to run
  // until it is gone.
  world.loop.runUntil([&] { return !std::filesystem::exists(store.folderOf(key)); });
  EXPECT_FALSE(std::filesystem::exists(store.folderOf(key)));
}

TEST_F(OfflineViewingTest, AnExpiredDownloadDoesNotPlayAndSaysSo) {
  // Started through the store instead of the page, so that the access end can be set one hour into
  // the past. The download still completes; expiry affects playing, not fetching.
  store.start(downloads::DownloadItem{.courseId = "course-1",
                                      .courseTitle = "Mechanics",
                                      .chapterId = "c2",
                                      .lessonId = std::nullopt,
                                      .title = "Forces",
                                      .source = server.url("/media/c2.mp4"),
                                      .free = false,
                                      .accessEnds = format::nowInstant() - std::chrono::hours(1)});
  const auto key = downloads::itemKey("course-1", "c2", std::nullopt);
  ASSERT_EQ(waitFor(key, DownloadState::Complete), DownloadState::Complete);
  open("c2");
  // With the access over, the player falls back to the network address even though a complete file
  // is there.
  EXPECT_EQ(source(), server.url("/media/c2.mp4"));
  EXPECT_NE(h.findByText("Downloaded · access expired, it does not play"), nullptr);
}

TEST_F(OfflineViewingTest, WithoutTheBackendADownloadedLessonStillPlays) {
  open("c1", "l2");
  h.click(h.getByText("Download for offline viewing"));
  const auto key = downloads::itemKey("course-1", "c1", std::string("l2"));
  ASSERT_EQ(waitFor(key, DownloadState::Complete), DownloadState::Complete);
  leave();

  // The backend goes away; a new run of the player knows nothing of access.
  world.http->on("*", "/rest/v1/", [](const HttpRequest&) {
    // Status 0 means that no HTTP answer arrived at all, unlike an error sent by the server.
    return Result<HttpResponse>(Error{"Could not connect", 0, ""});
  });
  // Empties what this run has already learned. Without this the remembered access and course would
  // let the player open, and the data kept with the download would not be put to the test.
  world.courses->hasAccessMap.set({});
  world.courses->courses.set({});
  world.connectivity->offline.set(true);
  open("c1", "l2");
  EXPECT_TRUE(source().starts_with("http://127.0.0.1:")) << source();
  EXPECT_NE(h.findByText("Mechanics"), nullptr);  // the course kept with its downloads
  h.click(h.getByRole("button", "Show lessons of Motion"));
  // Looks for the first list row whose text contains the title and reports its locked mark.
  // Buttons without the row class are skipped, and a title without a row gives false.
  auto locked = [&](std::string_view title) {
    for (auto* n : h.findAll([&](const DomNode& n) {
           return n.tag == "button" && n.textContent().find(title) != std::string::npos;
         })) {
      if (n->attr("class") && n->attr("class")->find("cp-row") != std::string::npos) {
        return n->attr("class")->find("locked") != std::string::npos;
      }
    }
    return false;
  };
  EXPECT_FALSE(locked("Velocity"));  // downloaded
  EXPECT_TRUE(locked("Forces"));     // not downloaded, not free
}

}  // namespace
}  // namespace kestrova::learning
