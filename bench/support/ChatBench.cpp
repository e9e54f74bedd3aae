// The support chat's promises for a long conversation: a ticket of 5,000
// messages drawn in the chat panel, then (1) one message arriving live from
// the other side and (2) one keystroke in the message search. Each iteration
// is timed from the event (the Realtime frame, the input event) until its
// edits are applied to the headless page, so the figures include the frame's
// parsing, the diff, the edit message and applying it to the test page: an
// upper bound of the C++ time. Percentiles of the wall clock and of the
// thread's CPU time (which other work on a loaded machine does not inflate)
// are reported as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>

#include "Runner.h"
#include "frontend/backend/BackendClient.h"
#include "frontend/backend/ScriptedTransport.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/support/TicketChat.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/PendingPayments.h"
#include "frontend/stores/ProgressOutbox.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/stores/UiStore.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMessages = 5000;
const std::string kTicket = "ticket-0001";

// A socket whose server side the benchmark plays.
struct Line {
  WebSocket::Handlers handlers;
  std::vector<std::string> sent;
};
class BenchSocket final : public WebSocket {
 public:
  explicit BenchSocket(Line* line) : line_(line) {}
  void send(std::string text) override { line_->sent.push_back(std::move(text)); }

 private:
  Line* line_;
};

struct NoHost final : TicketPanelHost {
  void toggleList() override {}
  void newTicket() override {}
};

Json messageRow(int i, const std::string& sender) {
  char at[40];
  std::snprintf(at, sizeof at, "2026-03-05T%02d:%02d:%02d.000Z", (i / 3600) % 24, (i / 60) % 60,
                i % 60);
  return Json{
      {"id", "m" + std::to_string(i)},
      {"chat_id", kTicket},
      {"sender_id", sender},
      {"message", "Message number " + std::to_string(i) + ": the video of chapter " +
                      std::to_string(i % 40) + " stops after a minute"},
      {"reply_to_id", i % 10 == 0 && i > 0 ? Json("m" + std::to_string(i - 1)) : Json(nullptr)},
      {"created_at", at}};
}

// The chat panel of one 5,000-message ticket, mounted on the headless page.
struct MountedChat {
  Loop loop;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kestrova-chat-bench-" + std::to_string(::getpid()));
  std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
  Line line;
  LocalStore local{dir};
  BackendClient backend{[] {
                          Settings s;
                          s.SupabaseUrl = "http://127.0.0.1:9";
                          s.SupabaseKey = "anon";
                          return s;
                        }(),
                        http, std::make_shared<MemoryKeyValueStore>(),
                        [this](const std::string&, WebSocket::Handlers handlers) {
                          line.handlers = std::move(handlers);
                          return std::make_unique<BenchSocket>(&line);
                        }};
  SessionStore session{backend};
  ThemeStore theme{local};
  UiStore ui{local};
  NotificationStore notifications{backend};
  CourseStore courses{backend};
  ConnectivityStore connectivity{backend};
  PendingPayments payments{backend, local, session, courses, connectivity};
  ProgressOutbox outbox{local, session, courses, connectivity};
  NoHost host;
  std::unique_ptr<testing::Harness> page;
  std::int64_t binding = 0;

  MountedChat() {
    Json rows = Json::array();
    for (int i = 0; i < kMessages; ++i) rows.push_back(messageRow(i, i % 2 ? "agent" : "u1"));
    http->on("GET", "/rest/v1/messages", 200, rows.dump());
    http->on("GET", "/rest/v1/chats", 200,
             Json{{"id", kTicket}, {"status", "open"}, {"user_id", "u1"}}.dump());
    UserProfile user;
    user.id = "u1";
    user.role = "student";
    session.user.set(user);
    AppContext app{backend,       local,   session,      theme,    ui,
                   notifications, courses, connectivity, payments, outbox};
    const TicketChat::ListedOwner owner{.id = "u1", .name = "Ana Student"};
    page = std::make_unique<testing::Harness>(
        std::make_unique<TicketChat>(app, kTicket, owner, &host), "/supporttickets");
    page->settle();
    // Accept the joins; remember the message channel's binding.
    line.handlers.onOpen();
    for (const auto& text : line.sent) {
      auto frame = Json::parse(text);
      if (frame[3] != "phx_join") continue;
      Json bindings = Json::array();
      for (auto b : frame[4]["config"]["postgres_changes"]) {
        b["id"] = ++binding;
        if (b["table"] == "messages") messageBinding = binding;
        bindings.push_back(b);
      }
      line.handlers.onMessage(
          Json::array({frame[0],
                       frame[1],
                       frame[2],
                       "phx_reply",
                       {{"status", "ok"}, {"response", {{"postgres_changes", bindings}}}}})
              .dump());
    }
    page->settle();
  }
  ~MountedChat() {
    page.reset();
    std::filesystem::remove_all(dir);
  }

  std::string insertFrame(int i) const {
    Json data{{"schema", "public"},
              {"table", "messages"},
              {"commit_timestamp", "2026-03-05T23:59:59Z"},
              {"type", "INSERT"},
              {"record", messageRow(i, "agent")},
              {"old_record", nullptr},
              {"errors", nullptr}};
    return Json::array({nullptr,
                        nullptr,
                        "realtime:chat_messages:" + kTicket,
                        "postgres_changes",
                        {{"ids", {messageBinding}}, {"data", data}}})
        .dump();
  }

  std::int64_t messageBinding = 0;
};

double threadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The wall clock and CPU time of each iteration.
struct Samples {
  std::vector<double> wall, cpu;

  template <class F>
  void time(benchmark::State& state, F step) {
    const auto start = Clock::now();
    const double startCpu = threadMicros();
    step();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    cpu.push_back(threadMicros() - startCpu);
    wall.push_back(elapsed * 1e6);
    state.SetIterationTime(elapsed);
  }

  void report(benchmark::State& state) {
    auto percentile = [](std::vector<double> v, double q) {
      std::sort(v.begin(), v.end());
      return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    state.counters["p50_us"] = percentile(wall, 0.5);
    state.counters["p95_us"] = percentile(wall, 0.95);
    state.counters["cpu_p50_us"] = percentile(cpu, 0.5);
    state.counters["cpu_p95_us"] = percentile(cpu, 0.95);
    state.counters["cpu_max_us"] = percentile(cpu, 1.0);
  }
};

void ArrivingMessage(benchmark::State& state) {
  MountedChat chat;
  Samples samples;
  std::size_t edits = 0, editsOutsideTheRow = 0;
  int i = kMessages;
  for (auto _ : state) {
    auto frame = chat.insertFrame(i++);
    samples.time(state, [&] {
      chat.line.handlers.onMessage(frame);
      chat.page->settle();
    });
    const auto& batch = chat.page->lastEdits();
    edits = batch.size();
    // The new row's own nodes are made and filled; the edits that address
    // a node the page already had are what its arrival cost the rest.
    std::set<std::int64_t> made;
    editsOutsideTheRow = 0;
    for (const auto& e : batch) {
      if (e[0] == "element" || e[0] == "text") {
        made.insert(e[1].get<std::int64_t>());
      } else if (!made.contains(e[1].get<std::int64_t>())) {
        ++editsOutsideTheRow;
      }
    }
  }
  state.counters["edits"] = static_cast<double>(edits);
  state.counters["edits_outside_row"] = static_cast<double>(editsOutsideTheRow);
  state.counters["messages"] = static_cast<double>(i);
  samples.report(state);
}

void SearchKeystroke(benchmark::State& state) {
  MountedChat chat;
  chat.page->click(chat.page->getByRole("button", "Search messages"));
  auto* field = &chat.page->getByRole("textbox", "Search messages");
  // Typing "chapter 1", then clearing, again and again: every keystroke
  // filters all 5,000 messages and redraws the difference.
  const std::string word = "chapter 1";
  Samples samples;
  std::size_t k = 0;
  for (auto _ : state) {
    auto text = word.substr(0, k % (word.size() + 1));
    ++k;
    samples.time(state, [&] { chat.page->input(*field, text); });
  }
  samples.report(state);
}

}  // namespace

BENCHMARK(ArrivingMessage)
    ->UseManualTime()
    ->Iterations(kestrova::bench::repeated(300))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SearchKeystroke)
    ->UseManualTime()
    ->Iterations(kestrova::bench::repeated(200))
    ->Unit(benchmark::kMillisecond);
