// The course list with 2,000 published courses, drawn on a page whose
// messages go nowhere (the page's own work is not counted):
// - one character typed into the search field, from the page's input event
//   to the edit batch handed to the page (p50 and p95 over the iterations,
//   and the batch's edit count); once for a character that narrows the list
//   from everything to two fifths, once for one that leaves the same cards;
// - one course's enrolment changing: the edits must not grow with the list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "Runner.h"
#include "frontend/runtime/Page.h"
#include "frontend/runtime/PageChannel.h"
#include "frontend/screens/catalog/CourseListScreen.h"
#include "tests/frame-support/FrameWorld.h"

using namespace kestrova;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kSubjects[] = {"Physics", "Chemistry", "Mathematics", "Biology", "History"};

std::string catalogue(int count) {
  json rows = json::array();
  for (int c = 0; c < count; ++c) {
    json chapters = json::array();
    for (int ch = 0; ch < 5; ++ch) {
      chapters.push_back({{"id", "c" + std::to_string(c) + "-" + std::to_string(ch)},
                          {"duration", 1800},
                          {"lessons", json::array()},
                          {"attachments", json::array()}});
    }
    const char* subject = kSubjects[c % 5];
    rows.push_back(
        {{"id", "c" + std::to_string(c)},
         {"title", std::string(subject) + " course " + std::to_string(c)},
         {"description", "## Overview\nLearn **" + std::string(subject) +
                             "** step by step with [notes](https://example.test)."},
         {"price", c % 4 == 0 ? 0 : 299 + c},
         {"thumbnail_url", "https://cdn.example.test/" + std::to_string(c) + ".jpg"},
         {"purchases_count", c % 97},
         {"video_subject", subject},
         {"expiry_days", c % 3 == 0 ? json(nullptr) : json(90)},
         {"teacher", {{"name", "Teacher " + std::to_string(c % 40)}, {"profile_image", nullptr}}},
         {"chapters", chapters}});
  }
  return rows.dump();
}

// CPU time of this thread: the figure that a loaded machine (other builds on
// the same two cores) does not inflate.
double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The page end of the wire: notes when each batch arrives (wall clock and
// thread CPU time) and how many edits it holds, and acknowledges it
// afterwards as the page would.
struct Recorder final : PageChannel {
  Page* page = nullptr;
  Clock::time_point arrived;
  double arrivedCpu = 0;
  std::size_t edits = 0;
  std::uint64_t pendingAck = 0;
  int searchField = -1;  // the node id of the search field once drawn

  void send(std::string message) override {
    arrived = Clock::now();
    arrivedCpu = threadMs();
    auto parsed = json::parse(message);
    if (parsed["t"] != "edits") return;
    edits = parsed["edits"].size();
    pendingAck = parsed["seq"].get<std::uint64_t>();
    for (const auto& edit : parsed["edits"]) {
      if (edit[0] == "attr" && edit[2] == "placeholder" && edit[3] == "Search courses...") {
        searchField = edit[1].get<int>();
      }
    }
  }
  void ack() {
    if (pendingAck == 0) return;
    auto seq = pendingAck;
    pendingAck = 0;
    page->receive(json{{"t", "ack"}, {"seq", seq}}.dump());
  }
};

// The screen drawn with `count` courses, ready for events.
struct MountedList {
  testing::FrameWorld world;
  Recorder wire;
  std::unique_ptr<Page> page;

  int count;

  explicit MountedList(int count) : count(count) {
    UserProfile student;
    student.id = "u1";
    world.session->user.set(student);
    world.http->on("GET", "/rest/v1/courses", 200, catalogue(count));
    world.http->on("GET", "/rest/v1/course_reviews", 200, "[]");
    world.http->on("GET", "/rest/v1/purchases", 200, "[]");
    page = std::make_unique<Page>(std::make_unique<CourseListScreen>(world.app()));
    wire.page = page.get();
    page->connect(wire);
    page->receive(R"({"t":"ready","v":2,"path":"/courses","index":null})");
    for (int turn = 0; turn < 1000 && !loaded(); ++turn) settle();
  }
  bool loaded() const {
    return world.courses->courses.peek().size() == static_cast<std::size_t>(count) &&
           !world.courses->loadingCourses.peek() && wire.searchField >= 0;
  }
  // Runs the loop until no batch is waiting for its ack.
  void settle() {
    for (int i = 0; i < 100; ++i) {
      world.loop.runDue();
      if (wire.pendingAck == 0) break;
      wire.ack();
    }
    world.loop.runDue();
  }
  struct Sample {
    double cpu = 0, wall = 0;
  };
  // Runs `change`, then the loop until its batch went out; the time from the
  // change to the batch (or, when nothing on the page changed, to the end of
  // the drawing).
  template <class F>
  Sample measure(F change) {
    const auto start = Clock::now();
    const double startCpu = threadMs();
    change();
    // The draw the change posted (after the rebuild it posted, for store changes).
    for (int turn = 0; turn < 4 && wire.pendingAck == 0; ++turn) world.loop.runDue();
    const bool sent = wire.pendingAck != 0;
    const Sample sample{
        (sent ? wire.arrivedCpu : threadMs()) - startCpu,
        std::chrono::duration<double, std::milli>((sent ? wire.arrived : Clock::now()) - start)
            .count()};
    if (!sent) wire.edits = 0;
    settle();
    return sample;
  }
  // Types `text` into the search field, as the page reports it.
  Sample type(const std::string& text) {
    const auto event =
        json{{"t", "event"}, {"id", wire.searchField}, {"type", "input"}, {"value", text}}.dump();
    return measure([&] { page->receive(event); });
  }
};

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

enum class Draws { Edits, Nothing };

// Times `step` (which returns one sample) in every iteration and reports the
// CPU time's and the wall clock's p50 and p95 and the last batch's edits. A
// list that never drew, or a step expected to draw that drew nothing, stops
// the case with an error instead of a figure.
template <class Step>
void run(benchmark::State& state, MountedList& list, Draws draws, Step step) {
  if (!list.loaded()) {
    state.SkipWithError("the course list was never drawn");
    return;
  }
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    const auto sample = step();
    if (draws == Draws::Edits && list.wire.edits == 0) {
      state.SkipWithError("the change drew nothing");
      return;
    }
    state.SetIterationTime(sample.cpu / 1000);
    cpu.push_back(sample.cpu);
    wall.push_back(sample.wall);
  }
  state.counters["cpu_p50_ms"] = percentile(cpu, 0.5);
  state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
  state.counters["wall_p50_ms"] = percentile(wall, 0.5);
  state.counters["wall_p95_ms"] = percentile(wall, 0.95);
  state.counters["edits"] = static_cast<double>(list.wire.edits);
}

// From the empty field to "m": the Mathematics and Chemistry courses stay
// ("m" in their titles), the other three fifths of the cards go. The cards
// come back (untimed) before the next iteration.
void TypeFirstCharacter(benchmark::State& state) {
  MountedList list(static_cast<int>(state.range(0)));
  std::size_t edits = 0;
  run(state, list, Draws::Edits, [&] {
    const auto sample = list.type("m");
    edits = list.wire.edits;
    list.type("");
    list.wire.edits = edits;
    return sample;
  });
}

// "physic" to "physics" and back: the same cards stay.
void TypeCharacterKeepingTheCards(benchmark::State& state) {
  MountedList list(static_cast<int>(state.range(0)));
  bool longer = true;
  list.type("physic");
  run(state, list, Draws::Nothing, [&] {
    longer = !longer;
    return list.type(longer ? "physic" : "physics");
  });
}

// The student's enrolment in one course comes and goes: only its card
// changes, so the edits do not grow with the list.
void OneEnrolmentChanges(benchmark::State& state) {
  MountedList list(static_cast<int>(state.range(0)));
  bool enrolled = false;
  run(state, list, Draws::Edits, [&] {
    std::vector<EnrolledCourse> mine;
    if (!enrolled) {
      mine.emplace_back();
      mine.back().id = "c" + std::to_string(state.range(0) / 2);
    }
    enrolled = !enrolled;
    return list.measure([&] { list.world.courses->myCourses.set(std::move(mine)); });
  });
}

}  // namespace

BENCHMARK(TypeFirstCharacter)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kestrova::bench::repeated(40));
BENCHMARK(TypeCharacterKeepingTheCards)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kestrova::bench::repeated(60));
BENCHMARK(OneEnrolmentChanges)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kestrova::bench::repeated(40));
