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

#include <nlohmann/json.hpp>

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
    rows.push_back({{"id", "c" + std::to_string(c)},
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

// The page end of the wire: notes when each batch arrives and how many edits
// it holds, and acknowledges it afterwards as the page would.
struct Recorder final : PageChannel {
  Page* page = nullptr;
  Clock::time_point arrived;
  std::size_t edits = 0;
  std::uint64_t pendingAck = 0;
  int searchField = -1;  // the node id of the search field once drawn

  void send(std::string message) override {
    arrived = Clock::now();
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

  explicit MountedList(int count) {
    UserProfile student;
    student.id = "u1";
    world.session->user.set(student);
    world.http->on("GET", "/rest/v1/courses", 200, catalogue(count));
    world.http->on("GET", "/rest/v1/course_reviews", 200, "[]");
    world.http->on("GET", "/rest/v1/purchases", 200, "[]");
    page = std::make_unique<Page>(std::make_unique<CourseListScreen>(world.app()));
    wire.page = page.get();
    page->connect(wire);
    page->receive(R"({"t":"ready","v":1,"path":"/courses","index":null})");
    for (int turn = 0; turn < 1000 && !loaded(count); ++turn) settle();
  }
  bool loaded(int count) const {
    return world.courses->courses.peek().size() == static_cast<std::size_t>(count) &&
           !world.courses->loading.peek() && wire.searchField >= 0;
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
  // Types `text` into the search field; the time until its batch arrived.
  double type(const std::string& text) {
    const auto event = json{{"t", "event"}, {"id", wire.searchField}, {"type", "input"}, {"value", text}}.dump();
    const auto start = Clock::now();
    page->receive(event);
    while (wire.pendingAck == 0) world.loop.runDue();
    const double ms = std::chrono::duration<double, std::milli>(wire.arrived - start).count();
    settle();
    return ms;
  }
};

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

void report(benchmark::State& state, const std::vector<double>& samples, std::size_t edits) {
  state.counters["p50_ms"] = percentile(samples, 0.5);
  state.counters["p95_ms"] = percentile(samples, 0.95);
  state.counters["edits"] = static_cast<double>(edits);
}

// From the empty field to "m": the Mathematics and Chemistry courses stay
// ("m" in their titles), the other three fifths of the cards go.
void TypeFirstCharacter(benchmark::State& state) {
  MountedList list(static_cast<int>(state.range(0)));
  std::vector<double> samples;
  std::size_t edits = 0;
  for (auto _ : state) {
    const double ms = list.type("m");
    edits = list.wire.edits;
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
    state.PauseTiming();
    list.type("");
    state.ResumeTiming();
  }
  report(state, samples, edits);
}

// "physic" to "physics": the same cards stay.
void TypeCharacterKeepingTheCards(benchmark::State& state) {
  MountedList list(static_cast<int>(state.range(0)));
  std::vector<double> samples;
  std::size_t edits = 0;
  bool longer = true;
  list.type("physic");
  for (auto _ : state) {
    const double ms = list.type(longer ? "physics" : "physic");
    longer = !longer;
    edits = list.wire.edits;
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
  }
  report(state, samples, edits);
}

// The student enrols in one course: only its card changes.
void OneEnrolmentChanges(benchmark::State& state) {
  MountedList list(static_cast<int>(state.range(0)));
  std::vector<double> samples;
  std::size_t edits = 0;
  bool enrolled = false;
  for (auto _ : state) {
    std::vector<EnrolledCourse> mine;
    if (!enrolled) {
      mine.emplace_back();
      mine.back().id = "c" + std::to_string(state.range(0) / 2);
    }
    enrolled = !enrolled;
    const auto start = Clock::now();
    list.world.courses->myCourses.set(std::move(mine));
    while (list.wire.pendingAck == 0) list.world.loop.runDue();
    const double ms = std::chrono::duration<double, std::milli>(list.wire.arrived - start).count();
    edits = list.wire.edits;
    list.settle();
    state.SetIterationTime(ms / 1000);
    samples.push_back(ms);
  }
  report(state, samples, edits);
}

}  // namespace

BENCHMARK(TypeFirstCharacter)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(TypeCharacterKeepingTheCards)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(OneEnrolmentChanges)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

BENCHMARK_MAIN();
