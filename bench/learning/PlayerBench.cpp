// The chapter player over a course of 500 chapters (each with two lessons):
// a time update from the media player must change nothing in the page unless
// something visible changed (0 edits), and marking one chapter complete must
// cost at most 3 edits and under 1 ms of C++ time (render, diff and the
// edit message; the headless page applies it).
#include <benchmark/benchmark.h>

#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/learning/ChapterPlayerScreen.h"
#include "tests/frame-support/FrameWorld.h"

using namespace kestrova;
using nlohmann::json;

namespace {

constexpr int kChapters = 500;

json courseJson() {
  json chapters = json::array();
  for (int i = 0; i < kChapters; ++i) {
    const auto id = "ch-" + std::to_string(i);
    chapters.push_back(
        {{"id", id},
         {"title", "Chapter " + std::to_string(i + 1)},
         {"position", i + 1},
         {"duration", 300 + i},
         {"is_demo", i == 0},
         {"video_url", "https://media.test/" + id + ".mp4"},
         {"lessons",
          {{{"id", id + "-a"}, {"title", "Part A"}, {"position", 1}, {"duration", 61}},
           {{"id", id + "-b"}, {"title", "Part B"}, {"position", 2}, {"duration", 62}}}}});
  }
  return {{"id", "course-big"}, {"title", "A long course"}, {"chapters", chapters}};
}

// Opens the player on the course's first chapter with everything loaded.
struct OpenPlayer {
  testing::FrameWorld world;
  testing::Harness h{std::make_unique<learning::ChapterPlayerScreen>(world.app()), "/"};

  OpenPlayer() {
    const json course = courseJson();
    world.http->on("GET", "/rest/v1/courses", 200, course.dump());
    world.http->on("GET", "/rest/v1/chapters", 200, course["chapters"][0].dump());
    world.http->on("GET", "/rest/v1/chapter_progress", 200, "[]");
    world.http->on("GET", "/rest/v1/purchases", 200, R"([{"id":"p1","status":"success"}])");
    world.http->on("POST", "/rest/v1/rpc/record_watch_progress", 200, R"({"chapter_id":"ch-0"})");
    UserProfile user;
    user.id = "u1";
    user.name = "Bench Student";
    world.session->user.set(user);
    h.router().navigate("/chapterplayer", {{"courseId", "course-big"}, {"chapterId", "ch-0"}});
    // The screen reads its route when mounted; this one was mounted at "/",
    // so the navigation's listener starts its loads.
    h.settle();
    time(1, 600);  // the first update decides about resuming
  }
  void time(double current, double duration) {
    h.fire(*h.findIsland("media-player"), "time",
           {{"detail", {{"current", current}, {"duration", duration}}}});
  }
};

void TimeUpdate(benchmark::State& state) {
  OpenPlayer p;
  double position = 2;
  std::size_t edits = 0;
  for (auto _ : state) {
    const auto before = p.h.batches();
    p.time(position, 600);
    position += 0.25;
    if (position > 500) position = 2;
    if (p.h.batches() != before) edits += p.h.lastEdits().size();
  }
  state.counters["edits"] = static_cast<double>(edits);
  if (edits != 0) state.SkipWithError("a time update changed the page");
}

void MarkOneChapterComplete(benchmark::State& state) {
  OpenPlayer p;
  std::size_t edits = 0;
  int chapter = 1;
  for (auto _ : state) {
    const auto id = "ch-" + std::to_string(chapter);
    // What a successful completion does to the store, then the page catches up.
    p.world.courses->progress.update([&](auto& map) { map["course-big"].push_back(id); });
    p.h.settle();
    edits = p.h.lastEdits().size();
    state.PauseTiming();
    p.world.courses->progress.update([&](auto& map) { map["course-big"].clear(); });
    p.h.settle();
    chapter = chapter % (kChapters - 1) + 1;
    state.ResumeTiming();
  }
  state.counters["edits"] = static_cast<double>(edits);
  if (edits > 3) state.SkipWithError("marking a chapter took more than 3 edits");
}

}  // namespace

BENCHMARK(TimeUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkOneChapterComplete)->Unit(benchmark::kMicrosecond);
