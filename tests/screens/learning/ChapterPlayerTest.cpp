/*
 * Drives the chapter player and the attachment viewer through a small shell that mounts them by
 * route, with the backend, connectivity and clock under test control. A test sets the answers,
 * opens the player with route state, fires the events that the page's media player would send, and
 * then reads the rendered text, the island's props and the recorded requests. Completions pass
 * through an outbox and watch time through a local journal, so the tests cover what is shown at
 * once, what is sent, and what survives a failure. The fixture keeps one world and one harness per
 * test, so loops over cases go back and reset stored state between rounds.
 */
#include <gtest/gtest.h>

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/learning/AttachmentViewerScreen.h"
#include "frontend/screens/learning/ChapterPlayerScreen.h"
#include "frontend/screens/learning/PlayerPreferences.h"
#include "frontend/screens/learning/ResumePoints.h"
#include "frontend/screens/learning/WatchProgress.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova::learning {
namespace {

using nlohmann::json;
using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

// Shows the player or the viewer for their paths, like the root does, so a
// test can open the player with route state and leave it again.
class Shell : public Component {
 public:
  explicit Shell(AppContext app) : app_(app) {}
  Element render() override {
    // Paths other than the two screens give plain text, so going back takes the player off the
    // page. The tests use that to end a visit and to check what is saved or dropped on leaving.
    const auto& path = router().current().path;
    if (path == "/chapterplayer") return component<ChapterPlayerScreen>(app_).key(path);
    if (path == "/attachmentviewer") return component<AttachmentViewerScreen>(app_).key(path);
    return div().text("Course details");
  }

 private:
  AppContext app_;
};

// The video address is built from the id, so source() tells which lesson is playing. The duration
// of 59 seconds shows as "0m 59s" and sets the end for the resume tests.
json lessonJson(const std::string& id, int position, bool free, const std::string& title) {
  return {{"id", id},
          {"title", title},
          {"position", position},
          {"is_free", free},
          {"duration", 59},
          {"video_url", "https://media.test/" + id + ".mp4"},
          {"description", "About " + title}};
}

// c1 (demo, own video, lessons l1 free and l2), c2 (own video, attachments),
// c3 (lessons only: l3).
json courseJson() {
  // Chapters and lessons are listed out of order on purpose of the checks: position, not array
  // order, has to decide the playlist. Tests that edit this data go by array index, where
  // chapters[0] is c2 and chapters[1]["lessons"][1] is l1. c3 has no video_url, so it can play
  // only through its lesson.
  return {{"id", "course-1"},
          {"title", "Mechanics"},
          {"chapters",
           {{{"id", "c2"},
             {"title", "Forces"},
             {"position", 2},
             {"is_demo", false},
             {"duration", 3600},
             {"video_url", "https://media.test/c2.mp4"},
             {"lessons", json::array()}},
            {{"id", "c1"},
             {"title", "Motion"},
             {"position", 1},
             {"is_demo", true},
             {"duration", 125},
             {"video_url", "https://media.test/c1.mp4"},
             {"lessons",
              {lessonJson("l2", 2, false, "Velocity"), lessonJson("l1", 1, true, "Distance")}}},
            {{"id", "c3"},
             {"title", "Energy"},
             {"position", 3},
             {"is_demo", false},
             {"lessons", {lessonJson("l3", 1, false, "Work")}}}}}};
}

// Answers the read of a single chapter. Attachments are added here and are absent from courseJson,
// so resources can appear only after the chapter itself has been read. An unknown id gives null.
json chapterJson(const std::string& id) {
  const json course = courseJson();
  // Copies the chapter, because the course is const and the attachments go into the copy.
  for (auto c : course["chapters"]) {
    if (c["id"] == id) {
      c["attachments"] = id == "c2" ? json{{{"id", "a1"},
                                            {"title", "Chapter Notes"},
                                            {"name", "notes.pdf"},
                                            {"file_url", "https://media.test/notes.pdf"},
                                            {"file_type", "pdf"}},
                                           {{"id", "a2"},
                                            {"title", "Weekly Assignment"},
                                            {"name", "sheet.odt"},
                                            {"file_url", "https://media.test/sheet.odt"},
                                            {"file_type", "odt"}}}
                                    : json::array();
      return c;
    }
  }
  return nullptr;
}

class PlayerTest : public ::testing::Test {
 protected:
  // The starting state is a signed-in student with access, no progress, and a backend that accepts
  // completions. A test that needs something else registers its answer again, which replaces the
  // one here.
  PlayerTest() {
    world.http->on("GET", "/rest/v1/courses", 200, courseJson().dump());
    world.http->on("GET", "/rest/v1/chapters", [](const HttpRequest& r) {
      for (const char* id : {"c1", "c2", "c3"}) {
        if (r.url.find(std::string("id=eq.") + id) != std::string::npos) {
          return Result<HttpResponse>(ScriptedTransport::json(200, chapterJson(id).dump()));
        }
      }
      // A chapter id outside the course is answered as a single-object read that matched no row.
      return Result<HttpResponse>(ScriptedTransport::json(406, R"({"message":"no row"})"));
    });
    world.http->on("GET", "/rest/v1/chapter_progress", 200, "[]");
    world.http->on("POST", "/rest/v1/chapter_progress", 201, "");
    setAccess(true);
    signIn();
  }

  // The phone is left out by default; the watermark test passes one. Calling this again replaces
  // the signed-in user.
  void signIn(Text phone = std::nullopt) {
    UserProfile user;
    user.id = "u1";
    user.name = "Ana Student";
    user.email = "ana@example.com";
    user.phone = phone;
    world.session->user.set(user);
  }
  // Changes the backend's answer alone. Access already found is kept in the courses store, so a
  // test that switches it midway also clears hasAccessMap.
  void setAccess(bool access) {
    world.http->on("GET", "/rest/v1/purchases", 200,
                   access ? R"([{"id":"p1","status":"success"}])" : "[]");
  }
  // settle() lets the reads finish, so the screen is complete on return unless the wire was paused
  // first.
  void open(json state) {
    h.router().navigate("/chapterplayer", std::move(state));
    h.settle();
  }
  // Passes ids only, which makes the screen read the chapter. Passing a "chapter" record through
  // open() is the other way in, with the content already at hand.
  void openChapter(const std::string& id, std::optional<std::string> lessonId = std::nullopt) {
    json state = {{"courseId", "course-1"}, {"chapterId", id}};
    if (lessonId) state["lessonId"] = *lessonId;
    open(state);
  }
  // Null when no player is on the page, for example when nothing playable was found.
  DomNode* player() { return h.findIsland("media-player"); }
  // An empty string means that no player is shown, so a comparison with an address fails cleanly
  // instead of dereferencing null.
  std::string source() { return player() ? player()->islandProps["src"].get<std::string>() : ""; }
  void time(double current, double duration) {
    h.fire(*player(), "time", {{"detail", {{"current", current}, {"duration", duration}}}});
  }
  // Playback from `from` to `to` seconds of a `duration`-second item, as the
  // page reports it: a time update every half second.
  void play(double from, double to, double duration) {
    // The end is included and the step of 0.5 is exact in binary, so play(0, 6, d) sends 13
    // updates, the last at 6. The clock moves on by half a second after each one, 6.5 seconds in
    // that example. play(120, 120, d) sends a single update, which stands for a seek.
    for (double t = from; t <= to; t += 0.5) {
      time(t, duration);
      h.advance(std::chrono::milliseconds(500));
    }
  }
  // Matches on contained text and returns the first playlist row, so a title must not also occur
  // in an earlier row. Lessons of a folded chapter have no row until unfold() is called. It
  // returns a reference, so no match has to throw.
  DomNode& row(std::string_view title) {
    auto rows = h.findAll([&](const DomNode& n) {
      return n.tag == "button" && n.textContent().find(title) != std::string::npos &&
             n.attr("class") && n.attr("class")->find("cp-row") != std::string::npos;
    });
    if (rows.empty()) throw std::runtime_error("no playlist row " + std::string(title));
    return *rows.front();
  }
  // Reads and writes of progress share this URL, so the method tells them apart. Refused and
  // unanswered writes are included, because requests are recorded whatever the answer.
  std::vector<json> completionWrites() {
    std::vector<json> out;
    for (const auto& r : world.http->requestsTo("/rest/v1/chapter_progress")) {
      if (r.method == "POST") out.push_back(json::parse(r.body));
    }
    return out;
  }
  // Includes attempts that failed, so a save sent twice counts as two.
  std::vector<json> watchSaves() {
    std::vector<json> out;
    for (const auto& r : world.http->requestsTo("/rest/v1/rpc/record_watch_progress")) {
      out.push_back(json::parse(r.body));
    }
    return out;
  }
  bool shows(std::string_view text) { return h.findByText(text) != nullptr; }
  // Looks for the card by its exact class, whatever item it names, so a test can show that no card
  // is there at all.
  bool upNextCard() {
    return !h.findAll([](const DomNode& n) {
               return n.attr("class") && *n.attr("class") == "cp-up-next";
             }).empty();
  }
  void unfold(const std::string& chapterTitle) {
    h.click(h.getByRole("button", "Show lessons of " + chapterTitle));
  }

  // Initialised before the harness, which needs world.app(), and destroyed after it. Both exist
  // before the constructor body registers any answer; that works because the starting path shows
  // plain text and reads nothing.
  FrameWorld world;
  Harness h{std::make_unique<Shell>(world.app()), "/coursedetails"};
};

TEST_F(PlayerTest, OpensTheChapterWithItsCourseAsPlaylist) {
  openChapter("c2");
  EXPECT_EQ(source(), "https://media.test/c2.mp4");
  EXPECT_TRUE(shows("Course Playlist"));
  EXPECT_TRUE(shows("3 lessons"));  // chapters, not lessons
  // Durations are shown in minutes without hours: 3600 seconds is "60m 0s" and the 125 seconds of
  // c1 are "2m 5s".
  EXPECT_TRUE(shows("60m 0s"));
  EXPECT_TRUE(shows("2m 5s"));
  EXPECT_TRUE(shows("0m 59s") == false);  // lessons of folded chapters are not listed
  EXPECT_TRUE(shows("CHAPTER"));
  EXPECT_TRUE(shows("Lesson Resources"));
  EXPECT_NE(h.findByText("Mechanics"), nullptr);               // subtitle from the course read
  EXPECT_EQ(h.findAllByRole("heading", "Forces").size(), 2u);  // header and information block
}

TEST_F(PlayerTest, LoadingViewOnlyWithoutAChapterRecordInHand) {
  // Holding back the answers makes the state between opening and reading visible. release() and
  // settle() then deliver them.
  world.wire->pause();
  openChapter("c2");
  EXPECT_TRUE(shows("Loading lesson..."));
  world.wire->release();
  h.settle();
  EXPECT_FALSE(shows("Loading lesson..."));

  h.router().back();
  h.settle();
  world.wire->pause();
  // With the chapter record in the route state the video starts at once and the given title fills
  // the header, until the course read replaces it with "Mechanics".
  open({{"courseId", "course-1"}, {"chapter", chapterJson("c1")}, {"courseTitle", "Given title"}});
  EXPECT_FALSE(shows("Loading lesson..."));
  EXPECT_EQ(source(), "https://media.test/c1.mp4");
  EXPECT_TRUE(shows("Given title"));
  world.wire->release();
  h.settle();
  EXPECT_TRUE(shows("Distance"));  // the passed chapter starts unfolded
  EXPECT_TRUE(shows("Mechanics"));
}

// A chapter's demo flag does not open its lessons: Velocity stays locked inside the demo chapter
// Motion, while Distance is open through its own free flag. With access, the locked ones open.
TEST_F(PlayerTest, LocksFollowDemoChaptersFreeLessonsAndAccess) {
  struct Case {
    const char* row;
    bool access;
    bool locked;
  } cases[] = {
      {"Motion", false, false},    // demo chapter
      {"Distance", false, false},  // free lesson
      {"Velocity", false, true},   // not free, although its chapter is a demo
      {"Forces", false, true},    {"Forces", true, false}, {"Velocity", true, false},
  };
  for (const auto& c : cases) {
    setAccess(c.access);
    // Without this the store could answer from the round before, and the changed purchase answer
    // would have no effect.
    world.courses->hasAccessMap.set({});
    // c1 is a demo chapter, so it opens in both access states and gives a common starting point
    // for the click.
    open({{"courseId", "course-1"}, {"chapterId", "c1"}});
    unfold("Motion");
    // The harness keeps alerts across rounds, so they are cleared before the click being checked.
    h.alerts.clear();
    const std::string before = source();
    h.click(row(c.row));
    if (c.locked) {
      EXPECT_EQ(h.alerts,
                std::vector<std::string>{
                    "This content is locked. Please purchase the course to access it."})
          << c.row;
      // A click on a locked row leaves the running video as it was.
      EXPECT_EQ(source(), before) << c.row;
    } else {
      EXPECT_TRUE(h.alerts.empty()) << c.row;
      EXPECT_NE(source(), "") << c.row;
    }
    h.router().back();
    h.settle();
  }
}

TEST_F(PlayerTest, SelectingALessonPlaysItAndNamesItsChapter) {
  openChapter("c1");
  EXPECT_FALSE(shows("Velocity"));  // opened by id, the chapter starts folded
  unfold("Motion");
  h.click(row("Velocity"));
  EXPECT_EQ(source(), "https://media.test/l2.mp4");
  EXPECT_TRUE(shows("LESSON"));
  EXPECT_TRUE(shows("From chapter:"));
  EXPECT_TRUE(shows("About Velocity"));
  // Picking an item also sends the page back to the top.
  ASSERT_FALSE(h.callsNamed("scrolltop").empty());
}

// Sorted by position and with c3 represented by its lesson, the playlist runs c1, l1, l2, c2, l3.
// Prev is absent at c1 and Next at l3.
TEST_F(PlayerTest, PrevAndNextFollowThePlaylistEnds) {
  struct Case {
    const char* chapter;
    std::optional<std::string> lesson;
    bool prev, next;
  } cases[] = {
      {"c1", std::nullopt, false, true},  // first item
      {"c1", "l2", true, true},
      {"c3", "l3", true, false},          // last item
      {"c3", std::nullopt, true, false},  // a chapter without its own video opens its lesson
  };
  for (const auto& c : cases) {
    openChapter(c.chapter, c.lesson);
    EXPECT_EQ(h.findByText("Prev") != nullptr, c.prev) << c.chapter << c.lesson.value_or("");
    EXPECT_EQ(h.findByText("Next") != nullptr, c.next) << c.chapter << c.lesson.value_or("");
    h.router().back();
    h.settle();
  }
  setAccess(false);
  world.courses->hasAccessMap.set({});
  // With no current item there is nothing to go back from, and Next starts the playlist from its
  // beginning.
  openChapter("c3");  // its only lesson is locked: nothing is current
  EXPECT_EQ(h.findByText("Prev"), nullptr);
  h.click(*h.findByText("Next"));
  EXPECT_EQ(source(), "https://media.test/c1.mp4");  // the first item
}

// Completion belongs to the chapter, so marking during lesson l2 writes c1. One of three chapters
// gives "1/3 lessons completed" and 33%, and the state also shows while another lesson of that
// chapter plays.
TEST_F(PlayerTest, MarkingWhileALessonPlaysCompletesItsChapter) {
  openChapter("c1", "l2");
  h.click(*h.findByText("Mark Complete"));
  auto writes = completionWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0]["chapter_id"], "c1");
  EXPECT_EQ(writes[0]["is_completed"], true);
  EXPECT_TRUE(shows("Chapter Completed"));
  EXPECT_TRUE(shows("Completed"));
  EXPECT_TRUE(shows("1/3 lessons completed"));
  EXPECT_TRUE(shows("33%"));
  unfold("Motion");
  h.click(row("Distance"));  // another item of the same chapter
  EXPECT_TRUE(shows("Chapter Completed"));
}

TEST_F(PlayerTest, NinetyPercentMarksOnceAndSeekingBackKeepsIt) {
  openChapter("c2");
  // With the wire paused the write started at 90 has no answer yet when 95 arrives, so this shows
  // that an unfinished write is not repeated. 80 lies below the threshold.
  world.wire->pause();
  time(80, 100);
  time(90, 100);
  time(95, 100);
  world.wire->release();
  h.settle();
  EXPECT_EQ(completionWrites().size(), 1u);
  // Dropping below the threshold and crossing it again must not write a second time.
  time(10, 100);
  time(96, 100);
  EXPECT_EQ(completionWrites().size(), 1u);
  EXPECT_TRUE(shows("Chapter Completed"));
}

TEST_F(PlayerTest, TheAutomaticCompletionIsTriedOncePerItem) {
  world.http->on("POST", "/rest/v1/chapter_progress", 403, R"({"message":"no"})");
  openChapter("c2");
  // Four updates lie above the threshold and the first write is refused. Without the limit of one
  // automatic try, each further update would send another request.
  for (double at : {91.0, 92.0, 93.0, 94.0}) time(at, 100);
  EXPECT_EQ(completionWrites().size(), 1u);
  EXPECT_TRUE(shows("Mark Complete"));  // refused, undone, and left to the student
  // The limit applies to the automatic attempt; a click still sends a write.
  h.click(*h.findByText("Mark Complete"));
  EXPECT_EQ(completionWrites().size(), 2u);
}

TEST_F(PlayerTest, EndOfPlaybackMarksComplete) {
  openChapter("c2");
  // No time update comes before this, so the end of playback completes the chapter without the
  // threshold having been crossed.
  h.fire(*player(), "ended");
  EXPECT_EQ(completionWrites().size(), 1u);
}

TEST_F(PlayerTest, WithoutAccessNothingIsWrittenAndNoCompletionButton) {
  setAccess(false);
  openChapter("c1");  // a demo chapter plays
  EXPECT_EQ(h.findByText("Mark Complete"), nullptr);
  // Both automatic triggers are tried, the threshold and the end, because either one could write
  // for a student without access.
  time(95, 100);
  h.fire(*player(), "ended");
  EXPECT_TRUE(completionWrites().empty());
}

TEST_F(PlayerTest, UnmarkAsksFirstAndNoKeepsTheChapterCompleted) {
  // Starts from a completion stored by the backend, so the button offers to take it back.
  world.http->on(
      "GET", "/rest/v1/chapter_progress", 200,
      R"([{"chapter_id":"c2","is_completed":true,"watch_time_seconds":0,"last_position_seconds":0}])");
  openChapter("c2");
  ASSERT_TRUE(shows("Chapter Completed"));
  // The answers are queued before the click, because the question is asked while the click is
  // handled.
  h.confirmAnswers = {false};
  h.click(*h.findByText("Completed"));
  EXPECT_EQ(h.confirms,
            std::vector<std::string>{"Are you sure you want to unmark this as completed?"});
  EXPECT_TRUE(completionWrites().empty());
  EXPECT_TRUE(shows("Chapter Completed"));
  h.confirmAnswers = {true};
  h.click(*h.findByText("Completed"));
  ASSERT_EQ(completionWrites().size(), 1u);
  EXPECT_EQ(completionWrites()[0]["is_completed"], false);
  EXPECT_FALSE(shows("Chapter Completed"));
  EXPECT_TRUE(shows("Mark Complete"));
}

// A completion shows at once; one the backend has not stored yet carries a
// quiet marker until it has, and one it refuses is undone.
TEST_F(PlayerTest, CompletionsWaitForTheBackendAndARefusalUndoesThem) {
  using Respond = std::function<void(FrameWorld&)>;
  // Captures by value, since the returned function is called after this one has returned and its
  // parameters are gone.
  const auto answer = [](int status, std::string body) -> Respond {
    return [=](FrameWorld& w) { w.http->on("POST", "/rest/v1/chapter_progress", status, body); };
  };
  // An error without an HTTP status stands for a request that got no reply. It is treated as
  // temporary, unlike a 403.
  const Respond noAnswer = [](FrameWorld& w) {
    w.http->on("POST", "/rest/v1/chapter_progress", [](const HttpRequest&) {
      return Result<HttpResponse>(Error{"offline", 0, {}});
    });
  };
  // The three outcomes differ in what happens next. No reply and a 503 keep the completion queued,
  // to be sent again after a reconnect or a short wait. A 403 is final, so the completion is
  // undone and nothing is left to send.
  struct Case {
    const char* name;
    Respond first;
    bool kept;                                        // shown as done but not synced
    std::function<void(FrameWorld&, Harness&)> heal;  // what sends it again
    bool completedAtLast;
  } cases[] = {
      {"no answer, then a reconnect", noAnswer, true,
       [](FrameWorld& w, Harness&) {
         w.connectivity->report(false);
         w.connectivity->report(true);
       },
       true},
      {"a server fault, then a pause", answer(503, R"({"message":"down"})"), true,
       [](FrameWorld&, Harness& h) { h.advance(std::chrono::seconds(2)); }, true},
      {"refused", answer(403, R"({"message":"no access"})"), false, nullptr, false},
  };
  for (const auto& c : cases) {
    // Clears the completion that the round before left in the store, as the progress is read again
    // on opening.
    world.http->on("GET", "/rest/v1/chapter_progress", 200, "[]");
    openChapter("c2");
    // The counts below start from the click, without requests from earlier rounds.
    world.http->clearRequests();
    c.first(world);
    h.click(*h.findByText("Mark Complete"));
    EXPECT_EQ(completionWrites().size(), 1u) << c.name;
    EXPECT_EQ(shows("Chapter Completed"), c.kept) << c.name;
    EXPECT_EQ(shows("(not synced yet)"), c.kept) << c.name;
    // The outbox holds the unsent completion. This is the state behind the "(not synced yet)"
    // marker.
    EXPECT_EQ(world.outbox->queued.peek().size(), c.kept ? 1u : 0u) << c.name;
    if (c.heal) {
      // The backend has to accept writes before the resend is triggered, or the second attempt
      // would fail like the first.
      world.http->on("POST", "/rest/v1/chapter_progress", 201, "");
      c.heal(world, h);
      h.settle();
      // Two writes in total: the failed one and one resend.
      EXPECT_EQ(completionWrites().size(), 2u) << c.name;
    }
    EXPECT_EQ(shows("Chapter Completed"), c.completedAtLast) << c.name;
    EXPECT_FALSE(shows("(not synced yet)")) << c.name;
    EXPECT_TRUE(world.outbox->queued.peek().empty()) << c.name;
    h.router().back();
    h.settle();
  }
}

TEST_F(PlayerTest, MarkAndUnmarkOfflineAreSentInOrderWhenBack) {
  openChapter("c2");
  world.http->on("POST", "/rest/v1/chapter_progress", [](const HttpRequest&) {
    return Result<HttpResponse>(Error{"offline", 0, {}});
  });
  h.click(*h.findByText("Mark Complete"));
  h.confirmAnswers = {true};
  h.click(*h.findByText("Completed"));
  EXPECT_TRUE(shows("Mark Complete"));
  // Mark and unmark stay as two entries and are not merged, which the order check at the end
  // relies on.
  ASSERT_EQ(world.outbox->queued.peek().size(), 2u);
  // Reading progress again meanwhile keeps what is on its way.
  world.http->on(
      "GET", "/rest/v1/chapter_progress", 200,
      R"([{"chapter_id":"c2","is_completed":true,"watch_time_seconds":0,"last_position_seconds":0}])");
  h.router().back();
  h.settle();
  openChapter("c2");
  // The backend still says completed, but the unmark waiting in the outbox is newer and wins on
  // screen.
  EXPECT_TRUE(shows("Mark Complete"));

  world.http->clearRequests();
  world.http->on("POST", "/rest/v1/chapter_progress", 201, "");
  // Connectivity has to go down and come back up, since it is the return that sets the queue
  // going. The mark must arrive before the unmark, or the chapter would end up completed.
  world.connectivity->report(false);
  world.connectivity->report(true);
  h.settle();
  const auto writes = completionWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0]["is_completed"], true);
  EXPECT_EQ(writes[1]["is_completed"], false);
  EXPECT_TRUE(world.outbox->queued.peek().empty());
}

TEST_F(PlayerTest, WatermarkTextAndGlide) {
  // Signs in again with a phone number, which the watermark puts before the shortened name: "Ana
  // Student" becomes "Ana S".
  signIn("9876543210");
  openChapter("c2");
  auto* mark = h.findByText("9876543210 @Ana S");
  ASSERT_NE(mark, nullptr);
  // A copy of the style, because the node may change or be replaced while the clock advances. For
  // the same reason the mark is looked up again afterwards.
  const std::string before = *mark->attr("style");
  EXPECT_NE(before.find("top:10%"), std::string::npos);
  h.advance(std::chrono::seconds(5));
  mark = h.findByText("9876543210 @Ana S");
  EXPECT_NE(*mark->attr("style"), before);
}

TEST_F(PlayerTest, OverlayFollowsThePlayersControls) {
  openChapter("c2");
  // Returns the class by value and searches afresh on each call, so it reflects the latest render.
  // The prefix match is needed because the class gains "shown" while the controls are visible.
  auto overlay = [&] {
    return *h.findAll([](const DomNode& n) {
               return n.attr("class") && n.attr("class")->starts_with("cp-overlay");
             })
                .front()
                ->attr("class");
  };
  EXPECT_NE(overlay().find("shown"), std::string::npos);
  h.fire(*player(), "controls", {{"detail", false}});
  EXPECT_EQ(overlay().find("shown"), std::string::npos);
  h.fire(*player(), "controls", {{"detail", true}});
  EXPECT_NE(overlay().find("shown"), std::string::npos);
}

TEST_F(PlayerTest, KeysActOnThePlayerAndSayWhatTheyDid) {
  openChapter("c2");
  // Several keys depend on this state. The space bar says "Pause" because the video is playing,
  // and "4" means 40% of the 100 seconds, shown as "0:40".
  time(30, 100);
  h.fire(*player(), "playing", {{"detail", true}});
  // The rows build on one another and must keep their order. Volume goes from 100% to 90% and
  // back, sound is muted and then turned on, and the speed steps through 1.25, 1 and 0.75. Letters
  // work in either case, as "l" and "J" show.
  struct Case {
    const char* key;
    bool shift;
    const char* action;  // the command the page player gets; "" for none
    double value;
    const char* hint;
  } cases[] = {
      {" ", false, "toggle", 0, "Pause"},
      {"l", false, "seekBy", 10, "+10 s"},
      {"J", true, "seekBy", -10, "−10 s"},
      {"ArrowRight", false, "seekBy", 5, "+5 s"},
      {"ArrowLeft", false, "seekBy", -5, "−5 s"},
      {"ArrowDown", false, "volume", 0.9, "Volume 90%"},
      {"ArrowUp", false, "volume", 1, "Volume 100%"},
      {"m", false, "mute", 1, "Muted"},
      {"M", true, "mute", 0, "Sound on"},
      {"f", false, "fullscreen", 0, "Full screen"},
      {"4", false, "jumpTo", 0.4, "0:40"},
      {"0", false, "jumpTo", 0, "0:00"},
      {">", true, "", 0, "1.25×"},
      {"<", true, "", 0, "1×"},
      {"<", true, "", 0, "0.75×"},
  };
  // A command's token has to rise with every new command, so the page can tell a repeated action
  // such as a second seekBy from one it has already carried out.
  std::uint64_t lastToken = 0;
  for (const auto& c : cases) {
    h.fire(*h.findIsland("player-keys"), "key", {{"detail", {{"key", c.key}, {"shift", c.shift}}}});
    const json command = player()->islandProps.value("command", json());
    if (*c.action) {
      ASSERT_TRUE(command.is_object()) << c.key;
      EXPECT_EQ(command["action"], c.action) << c.key;
      EXPECT_DOUBLE_EQ(command["value"].get<double>(), c.value) << c.key;
      EXPECT_GT(command["token"].get<std::uint64_t>(), lastToken) << c.key;
      lastToken = command["token"].get<std::uint64_t>();
    } else {
      // Speed keys send no command, so the last token stays in place. The new speed travels in the
      // "rate" prop, checked after the loop.
      EXPECT_EQ(command.is_object() ? command["token"].get<std::uint64_t>() : 0, lastToken);
    }
    EXPECT_TRUE(shows(c.hint)) << c.key;
  }
  EXPECT_DOUBLE_EQ(player()->islandProps["rate"].get<double>(), 0.75);
  h.advance(std::chrono::seconds(2));
  EXPECT_FALSE(shows("0.75×"));  // the note goes by itself

  // Ctrl+K leads to the search of the sidebar screens.
  h.fire(*h.findIsland("search-shortcut"), "shortcut", {{"detail", "search"}});
  EXPECT_EQ(h.router().current().path, "/dashboard");
  // The route state asks the dashboard to open its search straight away.
  EXPECT_EQ(h.router().current().state.value("openSearch", false), true);
}

TEST_F(PlayerTest, QuestionMarkListsTheKeysAndOtherKeysWaitWhileItShows) {
  openChapter("c2");
  auto press = [&](const char* key) {
    h.fire(*h.findIsland("player-keys"), "key", {{"detail", {{"key", key}, {"shift", false}}}});
  };
  press("?");
  auto& dialog = h.getByRole("dialog", "Keyboard shortcuts");
  EXPECT_NE(dialog.textContent().find("Play or pause"), std::string::npos);
  EXPECT_NE(dialog.textContent().find("Faster or slower"), std::string::npos);
  // "l" would normally send a seek. No command has been sent in this test yet, so the prop must
  // still be absent while the list is open.
  press("l");
  EXPECT_FALSE(player()->islandProps.contains("command"));
  h.key(dialog, "Escape");
  EXPECT_TRUE(h.findAllByRole("dialog").empty());
  press("?");
  // The list can be closed with its button as well as with Escape.
  h.click(h.getByRole("button", "Close"));
  EXPECT_TRUE(h.findAllByRole("dialog").empty());
}

TEST_F(PlayerTest, SpeedIsKeptPerStudentAndForEveryItem) {
  openChapter("c2");
  EXPECT_DOUBLE_EQ(player()->islandProps["rate"].get<double>(), 1);
  // The page player reports a speed chosen in its own controls, and the screen hands it back as a
  // prop, which is how the next player receives it.
  h.fire(*player(), "rate", {{"detail", 1.5}});
  EXPECT_DOUBLE_EQ(player()->islandProps["rate"].get<double>(), 1.5);
  h.click(row("Motion"));  // another item, another player
  EXPECT_EQ(source(), "https://media.test/c1.mp4");
  EXPECT_DOUBLE_EQ(player()->islandProps["rate"].get<double>(), 1.5);

  h.router().back();
  h.settle();
  openChapter("c2");
  EXPECT_DOUBLE_EQ(player()->islandProps["rate"].get<double>(), 1.5);
  // Reads the stored preference through a separate instance, which shows that the speed is kept in
  // local storage under the student's id and not just in the screen.
  EXPECT_DOUBLE_EQ(PlayerPreferences(*world.local).of("u1").rate, 1.5);

  h.router().back();
  h.settle();
  // Another student on the same device starts at normal speed, because preferences are looked up
  // by user id.
  UserProfile other;
  other.id = "u2";
  other.name = "Ben";
  world.session->user.set(other);
  openChapter("c2");
  EXPECT_DOUBLE_EQ(player()->islandProps["rate"].get<double>(), 1);
}

// The caption file is looked for beside the video, c2.vtt for c2.mp4. A success status is not
// enough: the body has to parse as WebVTT and has to be complete.
TEST_F(PlayerTest, CaptionsAreOfferedOnlyWhenTheFileIsWebVtt) {
  const std::string vtt = "WEBVTT\n\n00:00.000 --> 00:02.000\nForces act in pairs.\n";
  // For a 206 the content-range decides. "bytes 0-60/61" covers all 61 bytes and is accepted,
  // while "bytes 0-2097152/52428800" is the start of a 50 MB file and is rejected. An HTML page
  // with status 200 and a file with a broken time line are turned down by their content.
  struct Case {
    int status;
    std::string body;
    HttpHeaders headers;
    bool offered;
    const char* what;
  } cases[] = {
      {200, vtt, {}, true, "a caption file"},
      {206, vtt, {{"content-range", "bytes 0-60/61"}}, true, "a range answer of the whole file"},
      {404, "", {}, false, "missing"},
      {200, "<!doctype html><p>Sign in</p>", {}, false, "HTML"},
      {200, "", {}, false, "empty"},
      {206, vtt, {{"content-range", "bytes 0-2097152/52428800"}}, false, "50 MB"},
      {200, "WEBVTT\n\n00:00 --> later\n", {}, false, "malformed"},
  };
  for (const auto& c : cases) {
    world.http->on("GET", "https://media.test/c2.vtt", [&c](const HttpRequest&) {
      HttpResponse r{c.status, c.headers, c.body};
      return Result<HttpResponse>(std::move(r));
    });
    openChapter("c2");
    ASSERT_NE(player(), nullptr) << c.what;  // the video plays whatever the captions
    EXPECT_EQ(source(), "https://media.test/c2.mp4");
    // The prop holds the caption text itself, not an address, so it is a string when captions are
    // offered.
    const json captions = player()->islandProps["captions"];
    EXPECT_EQ(captions.is_string(), c.offered) << c.what;
    if (c.offered) {
      EXPECT_EQ(captions.get<std::string>(), vtt);
    }
    h.router().back();
    h.settle();
  }
}

TEST_F(PlayerTest, TheCaptionsChoiceIsRemembered) {
  world.http->on("GET", "https://media.test/c2.vtt", 200,
                 "WEBVTT\n\n00:00.000 --> 00:02.000\nHi\n");
  openChapter("c2");
  // Captions are offered but off until the student turns them on; the choice is then stored under
  // the student's id, as the speed is.
  EXPECT_EQ(player()->islandProps["captionsOn"], false);
  h.fire(*player(), "captions", {{"detail", true}});
  EXPECT_EQ(player()->islandProps["captionsOn"], true);
  h.router().back();
  h.settle();
  openChapter("c2");
  EXPECT_EQ(player()->islandProps["captionsOn"], true);
  EXPECT_TRUE(PlayerPreferences(*world.local).of("u1").captions);
}

// The next item skips what the student may not play. Without access, l1 is followed by l2, c2 and
// l3, which are all locked, so no card appears and the ended item stays. From the demo chapter c1
// the free lesson l1 still follows.
TEST_F(PlayerTest, AnEndedItemIsFollowedByTheNextOneTheStudentMayPlay) {
  struct Case {
    bool access;
    const char* chapter;
    std::optional<std::string> lesson;
    const char* card;  // "" for no card
    const char* next;  // source after five seconds
  } cases[] = {
      {true, "c1", std::nullopt, "Up next: Distance", "https://media.test/l1.mp4"},
      {true, "c2", std::nullopt, "Up next: Work", "https://media.test/l3.mp4"},
      {true, "c3", "l3", "", "https://media.test/l3.mp4"},   // the last item
      {false, "c1", "l1", "", "https://media.test/l1.mp4"},  // the rest is locked
      {false, "c1", std::nullopt, "Up next: Distance", "https://media.test/l1.mp4"},
  };
  for (const auto& c : cases) {
    setAccess(c.access);
    world.courses->hasAccessMap.set({});
    openChapter(c.chapter, c.lesson);
    h.fire(*player(), "ended");
    if (*c.card) {
      EXPECT_TRUE(shows(c.card)) << c.card;
    } else {
      EXPECT_FALSE(upNextCard()) << c.chapter;
    }
    // Five seconds is the length of the card's countdown. Where there was no card, the same wait
    // shows that the source does not change by itself.
    h.advance(std::chrono::seconds(5));
    EXPECT_EQ(source(), c.next) << c.chapter;
    EXPECT_FALSE(upNextCard());
    h.router().back();
    h.settle();
  }
}

TEST_F(PlayerTest, CancellingTheUpNextCardKeepsTheEndedItem) {
  openChapter("c2");
  h.fire(*player(), "ended");
  ASSERT_TRUE(shows("Up next: Work"));
  h.click(h.getByRole("button", "Cancel"));
  EXPECT_FALSE(upNextCard());
  // Twice the countdown, so a timer that was still running would have changed the source by now.
  h.advance(std::chrono::seconds(10));
  EXPECT_EQ(source(), "https://media.test/c2.mp4");
  EXPECT_EQ(completionWrites().size(), 1u);  // the end still completed the chapter
}

TEST_F(PlayerTest, ResourcesOfferViewAndDownloadForAssignments) {
  openChapter("c2");
  EXPECT_EQ(h.findAllByRole("button", "View Chapter Notes").size(), 1u);
  // The chapter notes can be viewed but not downloaded; the assignment offers the download.
  EXPECT_EQ(h.findAllByRole("button", "Download Chapter Notes").size(), 0u);
  h.click(h.getByRole("button", "Download Weekly Assignment"));
  ASSERT_EQ(h.callsNamed("open").size(), 1u);
  EXPECT_EQ(h.callsNamed("open")[0]["args"]["url"], "https://media.test/sheet.odt");
  h.click(h.getByRole("button", "View Chapter Notes"));
  EXPECT_EQ(h.router().current().path, "/attachmentviewer");
  // Compares the whole state, since the viewer takes its address, title and type from nowhere
  // else.
  EXPECT_EQ(
      h.router().current().state,
      (json{{"url", "https://media.test/notes.pdf"}, {"title", "Chapter Notes"}, {"type", "pdf"}}));
  EXPECT_TRUE(shows("Chapter Notes"));
}

TEST_F(PlayerTest, AChapterPickedFromThePlaylistIsReadAgainForItsResources) {
  openChapter("c1");
  EXPECT_FALSE(shows("Lesson Resources"));
  // The playlist comes from the course read, which carries no attachments, so the resources of c2
  // can appear only after its own record has been read.
  h.click(row("Forces"));
  EXPECT_TRUE(shows("Lesson Resources"));
}

TEST_F(PlayerTest, HostileTextIsShownAsText) {
  auto course = courseJson();
  // chapters[0] is c2, so the title appears as a playlist row while c1 plays.
  course["chapters"][0]["title"] = "<img src=x onerror=alert(1)>";
  world.http->on("GET", "/rest/v1/courses", 200, course.dump());
  openChapter("c1");
  EXPECT_TRUE(shows("<img src=x onerror=alert(1)>"));
  // A parsed image element would be written out with a quoted attribute, so this finds markup that
  // was taken as an element. The check above finds the same title as plain text.
  EXPECT_EQ(h.html().find("<img src=\"x\""), std::string::npos);
}

// The limits are strict on both sides: a saved position of 5 starts from the beginning and 6
// resumes, 89 of 100 seconds resumes and 90 does not.
TEST_F(PlayerTest, ResumesPastTheOpeningSecondsButNotNearTheEnd) {
  struct Case {
    int saved;
    double duration;
    std::optional<double> seekTo;
    const char* note;
  } cases[] = {{30, 100, 30, "Resumed at 0:30"}, {5, 100, std::nullopt, ""},
               {6, 100, 6, "Resumed at 0:06"},   {89, 100, 89, "Resumed at 1:29"},
               {90, 100, std::nullopt, ""},      {0, 100, std::nullopt, ""}};
  for (const auto& c : cases) {
    world.http->on("GET", "/rest/v1/chapter_progress", 200,
                   json::array({{{"chapter_id", "c2"},
                                 {"is_completed", false},
                                 {"watch_time_seconds", 0},
                                 {"last_position_seconds", c.saved}}})
                       .dump());
    openChapter("c2");
    // The first time update brings the duration, which is needed to judge whether the position is
    // near the end, so the seek can be decided no earlier.
    time(0, c.duration);
    const auto& props = player()->islandProps;
    if (c.seekTo) {
      ASSERT_TRUE(props.contains("seek")) << c.saved;
      EXPECT_EQ(props["seek"]["position"], *c.seekTo);
      EXPECT_TRUE(shows(c.note)) << c.saved;
    } else {
      EXPECT_FALSE(props.contains("seek")) << c.saved;
      EXPECT_EQ(h.findByText("Start over"), nullptr);
    }
    h.router().back();
    h.settle();
  }
  world.http->on("GET", "/rest/v1/chapter_progress", 200,
                 R"([{"chapter_id":"c2","is_completed":false,"last_position_seconds":30}])");
  openChapter("c2");
  time(0, 100);
  h.click(h.getByRole("button", "Start over"));
  // Resuming was the first seek, so starting over carries token 2. The new token marks it as a
  // further seek to carry out.
  EXPECT_EQ(player()->islandProps["seek"], (json{{"position", 0.0}, {"token", 2}}));
  EXPECT_EQ(h.findByText("Start over"), nullptr);
}

// Opened with the course alone (Resume Learning, my courses, the dashboard,
// a purchase): the course is read and the item to resume plays.
TEST_F(PlayerTest, OpenedWithTheCourseAloneOpensTheItemToResume) {
  // The lesson played last on this device comes before the chapter rows, and an item that no
  // longer exists or is locked gives way to the first one. In the third case both chapters have a
  // position and c2 wins through its later updated_at, resuming at 40. For the locked lesson the
  // stored 30 seconds belong to l2 and must not be applied to c1.
  struct Case {
    const char* name;
    const char* progress;  // the student's chapter_progress rows
    std::optional<ResumeItem> playedHere;
    bool access;
    const char* plays;
    std::optional<double> resumesAt;
  } cases[] = {
      {"nothing played yet: the first item", "[]", std::nullopt, true, "c1", std::nullopt},
      {"the first chapter completed", R"([{"chapter_id":"c1","is_completed":true}])", std::nullopt,
       true, "c2", std::nullopt},
      {"the chapter whose position changed last",
       R"([{"chapter_id":"c1","last_position_seconds":20,"updated_at":"2026-01-01T00:00:00Z"},
           {"chapter_id":"c2","last_position_seconds":40,"updated_at":"2026-01-02T00:00:00Z"}])",
       std::nullopt, true, "c2", 40},
      {"the lesson played last here", "[]", ResumeItem{"c1", "l2"}, true, "l2", 30},
      {"a row of a deleted chapter", R"([{"chapter_id":"gone","last_position_seconds":40}])",
       std::nullopt, true, "c1", std::nullopt},
      {"a deleted lesson played last", "[]", ResumeItem{"c1", "gone"}, true, "c1", std::nullopt},
      {"without access the locked lesson gives way", "[]", ResumeItem{"c1", "l2"}, false, "c1",
       std::nullopt},
  };
  for (const auto& c : cases) {
    (void)world.local->removeItem(ResumePoints::kKey);  // a missing key is fine
    // Stores 30 seconds for the lesson, which is where the fourth case has to resume.
    if (c.playedHere) ResumePoints(*world.local).played("u1", "course-1", *c.playedHere, 30);
    world.http->on("GET", "/rest/v1/chapter_progress", 200, c.progress);
    setAccess(c.access);
    // Access differs between the cases, so the stored result is dropped for the purchase answer to
    // count.
    world.courses->hasAccessMap.set({});
    open({{"courseId", "course-1"}});
    EXPECT_EQ(source(), std::string("https://media.test/") + c.plays + ".mp4") << c.name;
    EXPECT_TRUE(shows("Mechanics")) << c.name;  // the course title in the header
    time(0, 100);
    const auto& props = player()->islandProps;
    if (c.resumesAt) {
      ASSERT_TRUE(props.contains("seek")) << c.name;
      EXPECT_EQ(props["seek"]["position"], *c.resumesAt) << c.name;
    } else {
      EXPECT_FALSE(props.contains("seek")) << c.name;
    }
    h.router().back();
    h.settle();
  }
}

TEST_F(PlayerTest, ResumeWaitsForTheProgressRead) {
  world.http->on("GET", "/rest/v1/chapter_progress", 200,
                 R"([{"chapter_id":"c2","is_completed":false,"last_position_seconds":30}])");
  // The chapter is passed in, so the player starts while the progress read is held back. Time
  // updates then arrive before the saved position is known.
  world.wire->pause();
  open({{"courseId", "course-1"}, {"chapter", chapterJson("c2")}});
  time(0, 100);
  time(0.25, 100);
  EXPECT_FALSE(player()->islandProps.contains("seek"));  // the position is still on its way
  world.wire->release();
  h.settle();
  // The position is applied when the read arrives, although the first time updates have already
  // passed.
  ASSERT_TRUE(player()->islandProps.contains("seek"));
  EXPECT_EQ(player()->islandProps["seek"]["position"], 30);
  EXPECT_TRUE(shows("Resumed at 0:30"));
}

// A lesson's position is kept on the device, because saves for lessons send no position to the
// backend. Both ways in, naming the lesson or giving the course alone, have to find it.
TEST_F(PlayerTest, ALessonResumesWhereItWasLeftFromEveryDoor) {
  world.http->on("POST", "/rest/v1/rpc/record_watch_progress", 200, R"({"chapter_id":"c1"})");
  openChapter("c1", "l2");
  // Stops at 26 of 59 seconds, past the opening seconds and well short of the end, so the position
  // qualifies for resuming.
  play(0, 26, 59);
  h.router().back();
  h.settle();
  const json doors[] = {{{"courseId", "course-1"}, {"chapterId", "c1"}, {"lessonId", "l2"}},
                        {{"courseId", "course-1"}}};
  for (const auto& door : doors) {
    open(door);
    EXPECT_EQ(source(), "https://media.test/l2.mp4") << door;
    // The update at 0 is what a freshly loaded video reports. It must lead to the seek and not
    // replace the stored 26 seconds.
    time(0, 59);
    ASSERT_TRUE(player()->islandProps.contains("seek")) << door;
    EXPECT_EQ(player()->islandProps["seek"]["position"], 26) << door;
    EXPECT_TRUE(shows("Resumed at 0:26")) << door;
    h.router().back();
    h.settle();
  }
}

// Broken or missing records never leave a blank panel.
TEST_F(PlayerTest, BadInputShowsAMessageOrStartsAtTheBeginning) {
  json noChapters = {{"id", "course-1"}, {"title", "Mechanics"}, {"chapters", json::array()}};
  json noVideo = courseJson();
  // The indexes follow the array order in courseJson, where c1 is the second chapter and l1 its
  // second lesson.
  noVideo["chapters"][1]["lessons"][1]["video_url"] = nullptr;  // l1
  // The first two cases show a note in place of the player. The third has a valid video, but 500
  // seconds lies past its 59, so it starts from the beginning without a seek.
  struct Case {
    const char* name;
    json course;
    json state;
    int playedAt;  // the local position of l1
    const char* note;
    bool plays;
  } cases[] = {
      {"a course without chapters",
       noChapters,
       {{"courseId", "course-1"}},
       0,
       "This course has no lessons yet.",
       false},
      {"a lesson without a video address",
       noVideo,
       {{"courseId", "course-1"}, {"chapterId", "c1"}, {"lessonId", "l1"}},
       0,
       "This video is not available yet.",
       false},
      {"a position past the video's end",
       courseJson(),
       {{"courseId", "course-1"}, {"chapterId", "c1"}, {"lessonId", "l1"}},
       500,
       "",
       true},
  };
  for (const auto& c : cases) {
    (void)world.local->removeItem(ResumePoints::kKey);  // a missing key is fine
    ResumePoints(*world.local).played("u1", "course-1", ResumeItem{"c1", "l1"}, c.playedAt);
    world.http->on("GET", "/rest/v1/courses", 200, c.course.dump());
    open(c.state);
    if (c.plays) {
      EXPECT_EQ(source(), "https://media.test/l1.mp4") << c.name;
      time(0, 59);
      EXPECT_FALSE(player()->islandProps.contains("seek")) << c.name;  // from the beginning
    } else {
      EXPECT_EQ(player(), nullptr) << c.name;
      EXPECT_TRUE(shows(c.note)) << c.name;
    }
    // The playlist stays on the page in each case, so the student can pick something else.
    EXPECT_TRUE(shows("Course Playlist")) << c.name;
    h.router().back();
    h.settle();
  }
}

TEST_F(PlayerTest, WatchTimeCountsPlaybackNotSeeksOrPauses) {
  world.http->on("POST", "/rest/v1/rpc/record_watch_progress", 200,
                 R"({"chapter_id":"c2","watch_time_seconds":10,"last_position_seconds":10})");
  openChapter("c2");
  // Six seconds is short of the ten that trigger a save during playback, so nothing has been sent
  // yet.
  play(0, 6, 600);                                    // six seconds played
  // The jump from 6 to 120 is a single large step and adds nothing to the watch time. Counting
  // goes on from 120, so the next updates up to 123 add three.
  play(120, 120, 600);                                // a seek forward
  play(120.5, 123, 600);                              // three more
  h.fire(*player(), "playing", {{"detail", false}});  // a pause saves
  auto saves = watchSaves();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["p_chapter_id"], "c2");
  // Six plus three seconds played. The position is where playback stands, so the two numbers
  // differ after a seek.
  EXPECT_EQ(saves[0]["p_seconds"], 9);
  EXPECT_EQ(saves[0]["p_position"], 123);

  h.advance(std::chrono::seconds(60));  // paused for a minute
  // The minute on the clock adds nothing, because watch time follows the video's position. From
  // 123 to 133 makes ten seconds and one save; the last two wait for the next one.
  play(123, 135, 600);                  // twelve more: one save at ten
  saves = watchSaves();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[1]["p_seconds"], 10);
  // Separate stretches of watching need separate ids, since an id is reused when a save is sent
  // again.
  EXPECT_NE(saves[1]["p_save_id"], saves[0]["p_save_id"]);
}

// The seconds are credited to the chapter that holds the lesson. The position is null because it
// would be a place in the lesson's video, not in the chapter's own.
TEST_F(PlayerTest, LessonsCountWatchTimeWithoutMovingTheChaptersPosition) {
  world.http->on("POST", "/rest/v1/rpc/record_watch_progress", 200, R"({"chapter_id":"c1"})");
  openChapter("c1", "l2");
  play(0, 3, 59);
  h.router().back();  // leaving the screen saves
  h.settle();
  auto saves = watchSaves();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["p_chapter_id"], "c1");
  EXPECT_EQ(saves[0]["p_seconds"], 3);
  EXPECT_TRUE(saves[0]["p_position"].is_null());
}

TEST_F(PlayerTest, AFailedSaveIsKeptAndSentAgainWithItsId) {
  world.http->on("POST", "/rest/v1/rpc/record_watch_progress", [](const HttpRequest&) {
    return Result<HttpResponse>(Error{"offline", 0, {}});
  });
  openChapter("c2");
  play(0, 4, 600);
  h.fire(*player(), "playing", {{"detail", false}});
  ASSERT_EQ(watchSaves().size(), 1u);
  const auto firstId = watchSaves()[0]["p_save_id"];
  // Opens the same local storage as the screen, so it sees the entry that the failed save left
  // behind.
  WatchJournal journal(*world.local);
  ASSERT_EQ(journal.all().size(), 1u);
  EXPECT_EQ(journal.all()[0].seconds, 4);

  h.router().back();
  h.settle();
  world.http->on("POST", "/rest/v1/rpc/record_watch_progress", 200, R"({"chapter_id":"c2"})");
  // Leaving the screen may have tried again, so the number of attempts so far is taken as the
  // index of the first save sent after reopening.
  const auto failed = watchSaves().size();
  openChapter("c2");  // opening the player sends what was kept, oldest first
  auto saves = watchSaves();
  ASSERT_GT(saves.size(), failed);
  // Seconds and id are unchanged, so the repeated save is recognisable as the same one and not as
  // further watching.
  EXPECT_EQ(saves[failed]["p_save_id"], firstId);
  EXPECT_EQ(saves[failed]["p_seconds"], 4);
  // An entry leaves the journal once the backend has accepted it.
  EXPECT_TRUE(journal.all().empty());
}

TEST_F(PlayerTest, AStreamFailingMidWayKeepsWhatWasPlayed) {
  world.http->on("POST", "/rest/v1/rpc/record_watch_progress", 200, R"({"chapter_id":"c2"})");
  openChapter("c2");
  play(0, 3, 600);
  // A failing stream sends neither a pause nor an end, so the failure itself has to save the three
  // seconds.
  h.fire(*player(), "failed", {{"detail", "The stream failed (fragLoadError)."}});
  const auto saves = watchSaves();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["p_seconds"], 3);
  EXPECT_EQ(saves[0]["p_position"], 3);
  EXPECT_TRUE(shows("Course Playlist"));  // the rest of the screen works on
}

// A 400 is a decision by the backend that a repeat would not change, so the entry leaves the
// journal. With no reply at all it would stay there.
TEST_F(PlayerTest, ARefusedSaveIsDropped) {
  world.http->on("POST", "/rest/v1/rpc/record_watch_progress", 400,
                 R"({"code":"22023","message":"watch time grows faster than the clock"})");
  openChapter("c2");
  play(0, 3, 600);
  h.fire(*player(), "playing", {{"detail", false}});
  EXPECT_EQ(watchSaves().size(), 1u);
  EXPECT_TRUE(WatchJournal(*world.local).all().empty());
}

TEST_F(PlayerTest, LateResultsAfterLeavingAreDropped) {
  // The answers are held back until the player has been left, so they arrive for a screen that is
  // gone and must not bring it back or disturb the page now shown.
  world.wire->pause();
  openChapter("c2");
  h.router().back();
  h.settle();
  world.wire->release();
  h.settle();
  EXPECT_TRUE(shows("Course details"));
  // Progress belongs to the store, which keeps it up to date all the same.
  EXPECT_EQ(world.courses->progress.peek().count("course-1"), 1u);
}

TEST_F(PlayerTest, ContextMenuIsSuppressed) {
  openChapter("c2");
  auto screens = h.findAll(
      [](const DomNode& n) { return n.attr("class") && *n.attr("class") == "cp-screen"; });
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(h.html().find("contextmenu"), std::string::npos);
}

// ---- Attachment viewer ------------------------------------------------------

TEST_F(PlayerTest, ViewerShowsTheFrameUnderAVeilUntilItLoads) {
  // A docx file is shown through an online document viewer, so its address goes into the frame as
  // a percent-encoded parameter.
  h.router().navigate(
      "/attachmentviewer",
      json{{"url", "https://media.test/w.docx"}, {"title", "Worksheet"}, {"type", "docx"}});
  h.settle();
  auto frames = h.findAll([](const DomNode& n) { return n.tag == "iframe"; });
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(*frames[0]->attr("src"),
            "https://docs.google.com/gview?embedded=true&url=https%3A%2F%2Fmedia.test%2Fw.docx");
  EXPECT_EQ(*frames[0]->attr("title"), "Worksheet");
  EXPECT_FALSE(h.findAllByRole("status").empty());
  // The frame's load event is what removes the veil; until then the status element tells the
  // student that something is on its way.
  h.fire(*frames[0], "load");
  EXPECT_TRUE(h.findAllByRole("status").empty());
  EXPECT_FALSE(h.findAllByRole("heading", "Worksheet").empty());
}

// Opened with empty route state, the viewer falls back to the title "Attachment" and draws no
// frame.
TEST_F(PlayerTest, ViewerWithoutAnAddressSaysSo) {
  h.router().navigate("/attachmentviewer", json::object());
  h.settle();
  EXPECT_TRUE(shows("Invalid or unsupported attachment URL."));
  EXPECT_FALSE(h.findAllByRole("heading", "Attachment").empty());
  EXPECT_TRUE(h.findAll([](const DomNode& n) { return n.tag == "iframe"; }).empty());
}

}  // namespace
}  // namespace kestrova::learning
