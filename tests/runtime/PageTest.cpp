/*
 * Drives a Page from both ends: tests change C++ state or send the messages a browser page would,
 * then look at what is sent or drawn. Most use Harness, which plays the page and finds nodes by
 * role or text; settle and advance let pending work and timers run. CounterPage uses ManualChannel
 * instead, which records and never answers, so the test itself sends ready, ack and redraw. That
 * gives it control over when a batch is in flight, during which further changes wait for the ack.
 */
#include <gtest/gtest.h>

#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Page.h"
#include "frontend/runtime/Store.h"
#include "frontend/runtime/testing/Harness.h"

using namespace kestrova;
using namespace std::chrono_literals;
using kestrova::testing::Harness;
using kestrova::testing::TestDom;

namespace {

struct Counter : Store {
  Field<int> count{this, 0};
};

// render reads the count by calling it, and a later set draws the button again; the handler reads
// with peek. The counter is held by reference and must outlive the view, so tests declare it
// before the page or harness.
struct CounterView : Component {
  explicit CounterView(Counter& c) : counter(c) {}
  Counter& counter;
  Element render() override {
    return button().text("Count " + std::to_string(counter.count())).onClick([this] {
      counter.count.set(counter.count.peek() + 1);
    });
  }
};

// Records what C++ sends, and lets the test decide when the page answers.
struct ManualChannel : PageChannel {
  std::vector<nlohmann::json> sent;
  void send(std::string message) override { sent.push_back(nlohmann::json::parse(message)); }
};

// A counter's page connected to a manual channel, before the page is ready.
struct CounterPage {
  // The tests unpack these members by position as [loop, counter, channel, page], so their order
  // can't change alone. It also keeps the counter and channel alive until the page, declared last,
  // is destroyed.
  Loop loop;
  Counter counter;
  ManualChannel channel;
  Page page{std::make_unique<CounterView>(counter)};
  CounterPage() { page.connect(channel); }
};

}  // namespace

TEST(Page, NothingIsSentBeforeReadyThenTheWholeTree) {
  CounterPage connected;
  auto& [loop, counter, channel, page] = connected;
  counter.count.set(3);
  loop.runDue();
  EXPECT_TRUE(channel.sent.empty());
  page.receive(R"({"t":"ready","v":2,"path":"/x","index":null})");
  ASSERT_EQ(channel.sent.size(), 2u);  // the tree, then the address bar's entry
  EXPECT_EQ(channel.sent[0]["t"], "edits");
  EXPECT_EQ(channel.sent[1]["fn"], "history");
  EXPECT_EQ(channel.sent[1]["args"]["path"], "/x");
}

TEST(Page, ManyChangesInOneTurnMakeOneBatch) {
  Loop loop;
  Counter counter;
  Harness h(std::make_unique<CounterView>(counter));
  auto before = h.batches();
  for (int i = 1; i <= 100; ++i) counter.count.set(i);
  h.settle();
  EXPECT_EQ(h.batches(), before + 1);
  EXPECT_NO_THROW(h.getByText("Count 100"));
  counter.count.set(100);  // no real change: nothing drawn
  h.settle();
  EXPECT_EQ(h.batches(), before + 1);
}

TEST(Page, ChangesDuringAnUnacknowledgedBatchAreMergedIntoTheNext) {
  CounterPage connected;
  auto& [loop, counter, channel, page] = connected;
  page.receive(R"({"t":"ready","v":2,"path":"/"})");
  // Acks the first tree, number 1, so that the next change can be sent at once as batch 2.
  page.receive(R"({"t":"ack","seq":1})");
  channel.sent.clear();
  counter.count.set(1);
  loop.runDue();
  ASSERT_EQ(channel.sent.size(), 1u);
  counter.count.set(2);
  loop.runDue();
  counter.count.set(3);
  loop.runDue();
  EXPECT_EQ(channel.sent.size(), 1u);  // waiting for the page
  // "Count 2" is never sent: the held changes are drawn when this ack arrives, with the state of
  // that moment. Node 1 is the button, node 2 its text.
  page.receive(R"({"t":"ack","seq":2})");
  ASSERT_EQ(channel.sent.size(), 2u);
  EXPECT_EQ(channel.sent[1]["edits"], nlohmann::json::parse(R"([["settext",2,"Count 3"]])"));
}

TEST(Page, EventsReachTheirHandlers) {
  Loop loop;
  Counter counter;
  Harness h(std::make_unique<CounterView>(counter));
  h.click(h.getByRole("button"));
  h.click(h.getByText("Count 1"));
  EXPECT_EQ(counter.count.peek(), 2);
  EXPECT_NO_THROW(h.getByText("Count 2"));
}

TEST(Page, MalformedMessagesAreDroppedWithOneLineEach) {
  Loop loop;
  Counter counter;
  Harness h(std::make_unique<CounterView>(counter));
  const std::string before = h.html();
  // Well-formed JSON, so its length is what gets it dropped: the value alone is kMaxMessage long.
  const std::string oversized = R"({"t":"event","id":1,"type":"click","value":")" +
                                std::string(Page::kMaxMessage, 'x') + "\"}";
  // Deep values would be copied and printed recursively further on.
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  const std::string deepDetail =
      R"({"t":"event","id":1,"type":"click","detail":)" + nested(100000) + "}";
  const std::string deepVersion = R"({"t":"ready","v":)" + nested(100000) + "}";
  const std::string deepReply = R"({"t":"reply","id":1,"value":)" + nested(40) + "}";
  const std::string fiftyMegabytes(50u << 20, '[');
  // The button is node 1 and listens for click alone, so 999 and -1 name no node, and keydown
  // finds no listener. Batch 77 was never sent, and no call 5 waits for a reply.
  const std::string bad[] = {"not json",
                             "[1,2]",
                             R"({"t":5})",
                             R"({"t":"nonsense"})",
                             R"({"t":"event","id":999,"type":"click"})",
                             R"({"t":"event","id":-1,"type":"click"})",
                             R"({"t":"event","type":"click"})",
                             R"({"t":"event","id":1,"type":"keydown"})",
                             R"({"t":"ack","seq":77})",
                             R"({"t":"reply","id":5,"value":true})",
                             oversized,
                             deepDetail,
                             deepVersion,
                             deepReply,
                             fiftyMegabytes};
  for (const auto& message : bad) {
    ::testing::internal::CaptureStderr();
    h.sendRaw(message);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << message.substr(0, 60) << ": " << err;
  }
  EXPECT_EQ(counter.count.peek(), 0);
  EXPECT_EQ(h.html(), before);
  // And the page still draws what the student does.
  h.click(h.getByRole("button"));
  EXPECT_NO_THROW(h.getByText("Count 1"));
}

namespace {

struct NameField : Component {
  Field<std::string> name{""};
  Element render() override {
    return div().add(
        input().attr("aria-label", "Name").value(name()).onInput([this](const std::string& v) {
          name.set(v);
        }),
        button().text("Clear").onClick([this] { name.set(""); }), span().text("Hello " + name()));
  }
};

}  // namespace

TEST(Page, TypedValuesAreNotWrittenBackButChangesByCppAre) {
  Loop loop;
  auto* view = new NameField;
  Harness h{std::unique_ptr<Component>(view)};
  auto& field = h.getByRole("textbox", "Name");
  h.input(field, "An");
  EXPECT_EQ(view->name.peek(), "An");
  EXPECT_NO_THROW(h.getByText("Hello An"));
  // The page already shows "An" because it was typed there, so the redraw must not send it back as
  // a prop edit, which sets the input's value. Element 0 of an edit is its name.
  for (const auto& edit : h.lastEdits()) EXPECT_NE(edit[0], "prop") << edit.dump();

  // Here C++ changes the value from "An" to empty, which the page can't know, so a prop edit goes
  // to node 2, the input inside div 1.
  h.click(h.getByText("Clear"));
  EXPECT_EQ(field.value(), "");
  EXPECT_EQ(h.lastEdits()[0], nlohmann::json::parse(R"(["prop",2,"value",""])"));
}

namespace {

struct DeleteButton : Component {
  std::vector<std::string> log;
  Element render() override {
    return button().text("Delete").onClick([this] { spawn(run()); });
  }
  Task<void> run() {
    const bool confirmed = co_await ui().confirm("Delete this?");
    if (confirmed) {
      log.push_back("deleted");
      co_await ui().alert("Deleted");
      log.push_back("told");
    } else {
      log.push_back("kept");
    }
  }
};

}  // namespace

TEST(Page, AwaitedConfirmAndAlertResumeWithTheAnswer) {
  Loop loop;
  auto* view = new DeleteButton;
  Harness h{std::unique_ptr<Component>(view)};
  // One answer is used per confirm, in order: the first click is refused and logs "kept", the
  // second is agreed to and logs "deleted", then "told" once the alert is answered.
  h.confirmAnswers = {false, true};
  h.click(h.getByText("Delete"));
  h.click(h.getByText("Delete"));
  EXPECT_EQ(view->log, (std::vector<std::string>{"kept", "deleted", "told"}));
  EXPECT_EQ(h.confirms, (std::vector<std::string>{"Delete this?", "Delete this?"}));
  EXPECT_EQ(h.alerts, (std::vector<std::string>{"Deleted"}));
}

TEST(Page, OnlyWebAndContactAddressesAreOpened) {
  Loop loop;
  Counter counter;
  Harness h(std::make_unique<CounterView>(counter));
  // The first four have the schemes https, mailto, tel and http, the last in capitals, which must
  // count as the same; the other three must leave no open call.
  for (const char* url :
       {"https://example.com/a", "mailto:help@example.com", "tel:+911234", "HTTP://x",
        "javascript:alert(1)", "file:///etc/passwd", "data:text/html,x"}) {
    ::testing::internal::CaptureStderr();
    h.page().ui().openExternal(url);
    ::testing::internal::GetCapturedStderr();
  }
  h.settle();
  std::vector<std::string> opened;
  for (const auto& c : h.callsNamed("open")) opened.push_back(c["args"]["url"]);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a", "mailto:help@example.com",
                                              "tel:+911234", "HTTP://x"}));
}

namespace {

// Leaves two things pending when it goes: a task waiting for `slot` and a one-second timer. The
// slot belongs to the parent and the log is shared, so the test can answer and read after the
// child is gone; the timer copies the log pointer instead of using `this`.
struct Child : Component {
  std::optional<Completer<int>>& slot;
  std::shared_ptr<std::vector<std::string>> log;
  Child(std::optional<Completer<int>>& s, std::shared_ptr<std::vector<std::string>> l)
      : slot(s), log(std::move(l)) {}
  Element render() override { return span().text("child"); }
  void mounted() override {
    log->push_back("mounted");
    spawn(wait());
    after(1s, [l = log] { l->push_back("timer"); });
  }
  void unmounted() override { log->push_back("unmounted"); }
  Task<void> wait() {
    Completion<int> answer([this](Completer<int> done) { slot = done; });
    int v = co_await answer;
    log->push_back("resumed " + std::to_string(v));
  }
};

struct Parent : Component {
  Field<bool> show{true};
  std::optional<Completer<int>> slot;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  Element render() override {
    // std::ref hands on the parent's slot itself; a copy would keep the completer from reaching
    // the test.
    return div().add(show() ? component<Child>(std::ref(slot), log) : nothing());
  }
};

}  // namespace

TEST(Page, UnmountingDropsTheComponentsTasksAndTimers) {
  Loop loop;
  auto* parent = new Parent;
  Harness h{std::unique_ptr<Component>(parent)};
  EXPECT_NO_THROW(h.getByText("child"));
  parent->show.set(false);
  h.settle();
  EXPECT_EQ(h.findByText("child"), nullptr);
  ASSERT_TRUE(parent->slot.has_value());
  (*parent->slot)(7);  // the answer arrives after the component went away
  // Two seconds pass the child's one-second timer. Neither "timer" nor "resumed 7" may appear in
  // the log.
  h.advance(2s);
  EXPECT_EQ(*parent->log, (std::vector<std::string>{"mounted", "unmounted"}));
}

TEST(Page, AReloadedPageIsDrawnAnewWithTheSameState) {
  Loop loop;
  Counter counter;
  Harness h(std::make_unique<CounterView>(counter));
  h.click(h.getByRole("button"));
  const std::string before = h.html();
  // The count of 1 lives in C++, so the new page is drawn with it. The click that follows shows
  // that handlers answer there too.
  h.reload("/", 0);
  EXPECT_EQ(h.html(), before);
  h.click(h.getByRole("button"));
  EXPECT_NO_THROW(h.getByText("Count 2"));
}

TEST(Page, APageThatFailsOnABatchIsDrawnWholeAgainAndKeepsWorking) {
  Loop loop;
  Counter counter;
  Harness h(std::make_unique<CounterView>(counter));
  h.failNextBatch();
  ::testing::internal::CaptureStderr();
  // The count becomes 1 before its batch fails, so the redraw needs no second click: the whole
  // tree is sent with the new count.
  h.click(h.getByRole("button"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The redraw's batch drew the whole tree on an emptied page.
  EXPECT_EQ(h.html(), "<root><button type=\"button\" @click>Count 1</button></root>");
  h.click(h.getByRole("button"));
  h.click(h.getByRole("button"));
  EXPECT_NO_THROW(h.getByText("Count 3"));
  EXPECT_EQ(counter.count.peek(), 3);
}

TEST(Page, AWholeDrawThatFailsIsTriedAgainOnTheNextChangeNotAtOnce) {
  CounterPage connected;
  auto& [loop, counter, channel, page] = connected;
  page.receive(R"({"t":"ready","v":2,"path":"/"})");
  channel.sent.clear();
  ::testing::internal::CaptureStderr();
  // Batch 1 is itself the whole draw, so sending it again at once could fail the same way without
  // end. The next change sends everything instead, as batch 2, marked init.
  page.receive(R"({"t":"redraw","seq":1})");
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  loop.runDue();
  EXPECT_TRUE(channel.sent.empty());

  counter.count.set(5);
  loop.runDue();
  ASSERT_EQ(channel.sent.size(), 1u);
  EXPECT_EQ(channel.sent[0]["init"], true);
  EXPECT_EQ(channel.sent[0]["seq"], 2);
  // The whole tree as it is now, not the change alone.
  TestDom dom;
  dom.apply(channel.sent[0]["edits"]);
  EXPECT_EQ(dom.serialize(), "<root><button type=\"button\" @click>Count 5</button></root>");

  // A redraw or ack naming no batch in flight changes nothing.
  page.receive(R"({"t":"ack","seq":2})");
  ::testing::internal::CaptureStderr();
  // The ack above closed batch 2, so neither a redraw naming it nor one without a number fits a
  // batch in flight.
  page.receive(R"({"t":"redraw","seq":2})");
  page.receive(R"({"t":"redraw"})");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Dropped page message: redraw for no batch in flight\n"
            "Dropped page message: redraw for no batch in flight\n");
  EXPECT_EQ(channel.sent.size(), 1u);
}

TEST(Page, APageOfAnotherProtocolVersionIsRefusedWithOneLine) {
  // The version must be the number 2: a missing one, 1, 3 and the string "2" are all refused. A
  // refusal leaves the Page able to accept a later ready.
  for (const char* ready :
       {R"({"t":"ready","path":"/"})", R"({"t":"ready","v":1,"path":"/"})",
        R"({"t":"ready","v":3,"path":"/"})", R"({"t":"ready","v":"2","path":"/"})"}) {
    CounterPage connected;
    auto& [loop, counter, channel, page] = connected;
    ::testing::internal::CaptureStderr();
    page.receive(ready);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << ready << ": " << err;
    EXPECT_NE(err.find("protocol version"), std::string::npos) << err;
    EXPECT_TRUE(channel.sent.empty()) << ready;
    EXPECT_FALSE(page.isReady()) << ready;
    // The same program's page is drawn.
    page.receive(R"({"t":"ready","v":2,"path":"/"})");
    EXPECT_EQ(channel.sent.size(), 2u) << ready;
  }
}

namespace {

struct Greeting : Component {
  // C3 A9 is a valid character and must survive beside FF, a byte that UTF-8 never uses.
  Field<std::string> name{"caf\xC3\xA9 \xFF"};
  Element render() override { return p().attr("title", name()).text("Hello " + name()); }
};

}  // namespace

TEST(Page, TextThatIsNotUtf8ReachesThePageWithReplacementCharacters) {
  Loop loop;
  auto* view = new Greeting;
  Harness h{std::unique_ptr<Component>(view)};
  const std::string shown = "caf\xC3\xA9 \xEF\xBF\xBD";
  EXPECT_EQ(h.html(), "<root><p title=\"" + shown + "\">Hello " + shown + "</p></root>");
  // E2 82 starts a sequence that the space cuts short and gives one replacement; C0 and AF can't
  // begin one and give one each. Title and text must come out alike.
  view->name.set("\xE2\x82 then \xC0\xAF");
  h.settle();
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(h.html(), "<root><p title=\"" + r + " then " + r + r + "\">Hello " + r + " then " + r +
                          r + "</p></root>");
}
