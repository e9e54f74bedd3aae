/*
 * Draws small trees, redraws them with changed content and checks the edits sent, mostly as exact
 * lists. Fixture holds one view whose draw function a test swaps; EditRecorder turns the edits of
 * a draw into lines such as "insert 1 6 before 4" (parent, child, sibling). Ids run in creation
 * order and come back after releaseIds, so the order of draws and releases decides the numbers
 * expected. The random and empty-slot tests apply the edits to a TestDom instead and compare it
 * with a page drawn from nothing.
 */
#include <gtest/gtest.h>

#include "frontend/runtime/JsonEditWriter.h"
#include "frontend/runtime/Tree.h"
#include "frontend/runtime/testing/RandomDiff.h"
#include "frontend/runtime/testing/TestDom.h"

using namespace kestrova;
using kestrova::testing::EditRecorder;
using kestrova::testing::RandomDiffStream;
using kestrova::testing::TestDom;
using Lines = std::vector<std::string>;

namespace {

// A component that draws whatever the test gives it.
struct View : Component {
  std::function<Element()> draw;
  Element render() override { return draw(); }
  void redraw() { invalidate(); }
};

// The tree owns the view; `view` is a plain pointer kept to reach it afterwards. Member order
// matters: `view` is set before the tree's unique_ptr takes it, and the loop is built before the
// tree and destroyed after it.
struct Fixture {
  Loop loop;
  View* view;
  Tree tree;

  explicit Fixture(std::function<Element()> draw)
      : view(new View), tree(nullptr, std::unique_ptr<Component>(view), [] {}) {
    view->draw = std::move(draw);
  }
  Lines drawAll() {
    EditRecorder rec;
    tree.drawAll(rec);
    // Plays the page's ack: ids freed by this draw can be handed out by the next one.
    tree.releaseIds();
    return rec.lines;
  }
  Lines redraw(std::function<Element()> draw) {
    view->draw = std::move(draw);
    view->redraw();
    EditRecorder rec;
    tree.drawChanged(rec);
    tree.releaseIds();
    return rec.lines;
  }
};

// Key and text are the same string, so a row matched by key needs no settext. Each li takes one id
// and its text the next.
Element list(const std::vector<std::string>& keys) {
  auto ul = el("ul");
  for (const auto& k : keys) ul.add(li().key(k).text(k));
  return ul;
}

}  // namespace

// Each subtree is finished before it is appended: li 2 gets its text 3, then joins ul 1, and the
// ul goes under 0, the page's root, last.
TEST(Diff, FirstDrawBuildsDetachedThenAttachesOnce) {
  Fixture f([] { return list({"a", "b"}); });
  EXPECT_EQ(f.drawAll(),
            (Lines{"element 1 ul", "element 2 li", "text 3 a", "append 2 3", "append 1 2",
                   "element 4 li", "text 5 b", "append 4 5", "append 1 4", "append 0 1"}));
}

// Removals come first, then moves and inserts, each placed before a sibling that already stands
// right. In "reverse", a (2) stays, b (4) goes before it, and c (6) goes before b. Removing an li
// takes its text along, so no edit names the text's id.
TEST(Diff, KeyedListEdits) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
    Lines edits;
  };
  // Ids: ul 1, then li/text pairs 2/3, 4/5, 6/7, 8/9 in the order of `before`.
  const Case cases[] = {
      {"insert in the middle",
       {"a", "c"},
       {"a", "b", "c"},
       {"element 6 li", "text 7 b", "append 6 7", "insert 1 6 before 4"}},
      {"append at the end",
       {"a"},
       {"a", "b"},
       {"element 4 li", "text 5 b", "append 4 5", "append 1 4"}},
      {"remove from the middle", {"a", "b", "c"}, {"a", "c"}, {"remove 4"}},
      {"remove all", {"a", "b"}, {}, {"remove 2", "remove 4"}},
      {"last moves to front", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}, {"insert 1 8 before 2"}},
      {"first moves to back", {"a", "b", "c", "d"}, {"b", "c", "d", "a"}, {"append 1 2"}},
      {"swap two", {"a", "b", "c", "d"}, {"a", "c", "b", "d"}, {"insert 1 6 before 4"}},
      {"reverse", {"a", "b", "c"}, {"c", "b", "a"}, {"insert 1 4 before 2", "insert 1 6 before 4"}},
      {"move and remove", {"a", "b", "c"}, {"c", "a"}, {"remove 4", "insert 1 6 before 2"}},
      {"unchanged", {"a", "b"}, {"a", "b"}, {}},
  };
  for (const auto& c : cases) {
    Fixture f([&] { return list(c.before); });
    f.drawAll();
    EXPECT_EQ(f.redraw([&] { return list(c.after); }), c.edits) << c.name;
  }
}

TEST(Diff, AttributeTextAndListenerChanges) {
  Fixture f([] { return div().cls("x").attr("title", "t").text("old"); });
  f.drawAll();
  EXPECT_EQ(f.redraw([] { return div().cls("y").text("new").onClick([] {}); }),
            (Lines{"attr 1 class=y", "unattr 1 title", "listen 1 click", "settext 2 new"}));
  EXPECT_EQ(f.redraw([] { return div().cls("y").text("new"); }), (Lines{"unlisten 1 click"}));
}

// The span is not patched into a p: 2 is removed with its text 3. Ids freed during a draw are not
// free until it is over, hence 4 and 5 for the new pair; the next redraw can take 3 and then 2.
TEST(Diff, ADifferentTagIsANewNode) {
  Fixture f([] { return div().add(span().text("a")); });
  f.drawAll();
  EXPECT_EQ(f.redraw([] { return div().add(p().text("a")); }),
            (Lines{"remove 2", "element 4 p", "text 5 a", "append 4 5", "append 1 4"}));
  // A component's root has no siblings to place it by: it is replaced in place.
  EXPECT_EQ(f.redraw([] { return span().text("b"); }),
            (Lines{"element 3 span", "text 2 b", "append 3 2", "replace 1 3"}));
}

TEST(Diff, IdsAreReusedOnlyAfterRelease) {
  Fixture f([] { return list({"a", "b"}); });
  f.drawAll();
  f.redraw([] { return list({"a"}); });  // frees 4 and 5, released
  // Freed ids come back last in, first out: removing li 4 with its text 5 leaves 5 on top, so the
  // new li gets 5 and its text 4.
  EXPECT_EQ(f.redraw([] {
    return list({"a", "c"});
  }),
            (Lines{"element 5 li", "text 4 c", "append 5 4", "append 1 5"}));

  // Without the page's ack, freed ids stay unused.
  f.view->draw = [] { return list({"a"}); };
  f.view->redraw();
  // drawChanged is called directly, as Fixture::redraw would release the ids. Dropping row c frees
  // 5 and 4 without a release, so row d takes 6, the first number not used yet.
  EditRecorder rec;
  f.tree.drawChanged(rec);
  f.view->draw = [] { return list({"a", "d"}); };
  f.view->redraw();
  EditRecorder next;
  f.tree.drawChanged(next);
  EXPECT_EQ(next.lines.front(), "element 6 li");
}

// An island is a div followed by an edit that names it and its props. On redraw, div 2 gets new
// props and node 3 new html; both keep their ids, so neither is removed or made again.
TEST(Diff, IslandsAndHtmlUpdateInPlace) {
  Fixture f([] { return div().add(island("player", {{"src", "a.mp4"}}), rawHtml("<b>x</b>")); });
  EXPECT_EQ(f.drawAll(),
            (Lines{"element 1 div", "element 2 div", R"(island 2 player {"src":"a.mp4"})",
                   "append 1 2", "element 3 div", "html 3 <b>x</b>", "append 1 3", "append 0 1"}));
  EXPECT_EQ(f.redraw([] {
    return div().add(island("player", {{"src", "b.mp4"}}), rawHtml("<i>y</i>"));
  }),
            (Lines{R"(islandprops 2 {"src":"b.mp4"})", "html 3 <i>y</i>"}));
}

TEST(Diff, OneRowTextChangeInALongListIsOneEdit) {
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) keys.push_back("row" + std::to_string(i));
  int changed = -1;
  // Reads `changed` by reference, so passing the same function again draws row 1234 with another
  // text. Its key and class stay as they were, which leaves one difference in 2000 rows.
  auto draw = [&] {
    auto ul = el("ul");
    for (int i = 0; i < 2000; ++i) {
      ul.add(li().key(keys[i]).cls("row").text(i == changed ? "changed" : keys[i]));
    }
    return ul;
  };
  Fixture f(draw);
  f.drawAll();
  changed = 1234;
  auto edits = f.redraw(draw);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].rfind("settext ", 0), 0u);
}

namespace {

// A row drawn lazily; `builds` and `clicks` count what happens to it.
struct LazyRow {
  std::string title;
  int* builds;
  int* clicks;
  // Decides whether a row is built again. The pointers are compared as addresses, which stay the
  // same between draws, so the title alone makes a difference and the counters may change freely.
  bool operator==(const LazyRow&) const = default;
};

Element lazyRowView(const LazyRow& r) {
  ++*r.builds;
  return li().add(span().text(r.title), button().text("Open").onClick([c = r.clicks] { ++*c; }));
}

}  // namespace

TEST(Diff, LazyRowsAreBuiltOnlyWhenTheirArgumentChanges) {
  int builds = 0, clicks = 0;
  std::vector<std::pair<std::string, std::string>> rows = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  auto draw = [&] {
    auto ul = el("ul");
    for (const auto& [key, title] : rows)
      ul.add(lazy(lazyRowView, LazyRow{title, &builds, &clicks}).key(key));
    return ul;
  };
  // Ids: ul 1; rows a, b, c as li/span/text/button/text 2-6, 7-11, 12-16.
  Fixture f(draw);
  f.drawAll();
  EXPECT_EQ(builds, 3);

  // The steps run in order on one tree, each starting from the rows the last one left: the move
  // keeps the title B2 set before it, and row d gets the ids 6 down to 2 that removing row a
  // freed.
  struct Step {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    int builds;
    Lines edits;
  } steps[] = {
      {"nothing changed", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, 0, {}},
      {"one title changed", {{"a", "A"}, {"b", "B2"}, {"c", "C"}}, 1, {"settext 9 B2"}},
      {"a row moved", {{"c", "C"}, {"a", "A"}, {"b", "B2"}}, 0, {"insert 1 12 before 2"}},
      {"a row removed", {{"c", "C"}, {"b", "B2"}}, 0, {"remove 2"}},
      {"a row added (taking the removed row's ids)",
       {{"c", "C"}, {"b", "B2"}, {"d", "D"}},
       1,
       {"element 6 li", "element 5 span", "text 4 D", "append 5 4", "append 6 5",
        "element 3 button", "attr 3 type=button", "listen 3 click", "text 2 Open", "append 3 2",
        "append 6 3", "append 1 6"}},
  };
  for (const auto& step : steps) {
    builds = 0;
    rows = step.rows;
    EXPECT_EQ(f.redraw(draw), step.edits) << step.name;
    EXPECT_EQ(builds, step.builds) << step.name;
  }

  // A row that was never built again still answers with its handler, and so
  // does the new one.
  Event click;
  click.type = "click";
  // 15 is the button of row c, built in the first draw and moved since; 3 is the button of row d.
  // Each click raises the shared counter by one.
  EXPECT_EQ(f.tree.dispatch(15, click), Tree::Dispatch::Handled);
  EXPECT_EQ(f.tree.dispatch(3, click), Tree::Dispatch::Handled);
  EXPECT_EQ(clicks, 2);
}

// One page takes every patch in turn, so a wrong edit can still show in later steps; each step is
// compared with an empty page given the whole tree. ASSERT stops at the first difference, as later
// steps would start from a wrong page.
TEST(Diff, RandomTreesPatchedEqualFreshDrawsAndKeepTheirComponents) {
  RandomDiffStream stream(20260315);
  TestDom dom;
  auto apply = [](TestDom& page, const std::string& message) {
    page.apply(nlohmann::json::parse(message).at("edits"));
    return page.serialize();
  };
  apply(dom, stream.next());
  for (int step = 0; step < 300; ++step) {
    const std::string patched = apply(dom, stream.next());
    ASSERT_EQ(stream.lostInstances(), "") << "step " << step;
    TestDom fresh;
    ASSERT_EQ(patched, apply(fresh, stream.drawnAfresh())) << "step " << step;
  }
}

namespace {

// A component that counts the instances made of it.
struct Counted : Component {
  // Counting in the constructor tells a kept component from one made again: a redraw leaves the
  // number alone, a remount raises it.
  explicit Counted(int* made) { ++*made; }
  Element render() override { return span().text("kept"); }
};

}  // namespace

TEST(Diff, AChildComingAndGoingBeforeAComponentLeavesItInPlace) {
  struct Case {
    const char* name;
    Element shown;
    Lines showEdits, hideEdits;
  };
  // Ids: div 1, the component's span 2 and its text 3, p 4 and its text 5;
  // the shown child takes 6 (and 7).
  const Case cases[] = {
      {"an element",
       el("aside").text("bar"),
       {"element 6 aside", "text 7 bar", "append 6 7", "insert 1 6 before 2"},
       {"remove 6"}},
      {"a text", text("note"), {"text 6 note", "insert 1 6 before 2"}, {"remove 6"}},
      {"an island",
       island("chart", {{"n", 1}}),
       {"element 6 div", R"(island 6 chart {"n":1})", "insert 1 6 before 2"},
       {"remove 6"}},
  };
  for (const auto& c : cases) {
    int made = 0;
    bool show = false;
    auto draw = [&] {
      // nothing() holds the first slot while the child is hidden, so the component stays second
      // and the p third in both states.
      return div().add(show ? c.shown : nothing(), component<Counted>(&made), p().text("after"));
    };
    Fixture f(draw);
    f.drawAll();
    ::testing::internal::CaptureStderr();
    show = true;
    EXPECT_EQ(f.redraw(draw), c.showEdits) << c.name;
    show = false;
    EXPECT_EQ(f.redraw(draw), c.hideEdits) << c.name;
    show = true;
    // The edits of this third redraw are not compared: freed ids return in reverse, so the aside
    // would now be 7 and its text 6. What counts is that a repeat neither logs nor makes a new
    // component.
    f.redraw(draw);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(made, 1) << c.name;
  }
}

TEST(Diff, AChildAddedOnlySometimesBeforeAnUnkeyedComponentIsReportedAsARemount) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is part of builds with assertions";
#endif
  struct Case {
    const char* name;
    std::function<Element()> stateful;
    const char* report;  // nullptr: none
  };
  int made = 0;
  const Case cases[] = {
      {"a component", [&] { return component<Counted>(&made); },
       "REMOUNT: (anonymous namespace)::Counted"},
      {"an island",
       [] {
         return island("chart", {{"n", 1}});
       },
       "REMOUNT: island chart"},
      {"a keyed component", [&] { return component<Counted>(&made).key("c"); }, nullptr},
  };
  for (const auto& c : cases) {
    bool show = false;
    // The careless form: the sibling is added or not, so the slots after it shift.
    auto draw = [&] {
      auto box = div();
      if (show) box.add(p().text("bar"));
      return std::move(box).add(c.stateful());
    };
    Fixture f(draw);
    f.drawAll();
    show = true;
    ::testing::internal::CaptureStderr();
    f.redraw(draw);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Hidden, the stateful child is in slot 0; shown, the p takes 0 and pushes it to 1. Without a
    // key it is matched by slot and so lost; with one it is found again and nothing is logged.
    if (c.report) {
      EXPECT_EQ(log.rfind(c.report, 0), 0u) << c.name << ": " << log;
    } else {
      EXPECT_EQ(log, "") << c.name;
    }
  }
}

namespace {

// A view drawn onto a test page through the page's own JSON messages.
struct PagedFixture : Fixture {
  TestDom dom;
  std::uint64_t seq = 0;

  using Fixture::Fixture;
  // Takes one draw the way a page gets it: edits to JSON text, parsed back, applied to `dom`.
  // Message 1 is flagged as the first, so drawAll must come before any redraw. The ids can be
  // released at once, since the message is applied before the next draw.
  std::string show(const std::function<void(EditSink&)>& draw) {
    JsonEditWriter writer;
    draw(writer);
    tree.releaseIds();
    ++seq;
    dom.apply(nlohmann::json::parse(writer.message(seq, seq == 1)).at("edits"));
    return dom.serialize();
  }
  std::string drawAll() {
    return show([&](EditSink& sink) { tree.drawAll(sink); });
  }
  std::string redraw() {
    view->redraw();
    return show([&](EditSink& sink) { tree.drawChanged(sink); });
  }
};

std::string drawnAfresh(std::function<Element()> draw) {
  PagedFixture fresh(std::move(draw));
  return fresh.drawAll();
}

}  // namespace

// Step 0 is the first draw, steps 1 to 3 are patches. In the last case child i is empty while i <
// step * 10, so step 2 hides rows 0 to 19 of 50.
TEST(Diff, EmptySlotsInAnyNumberDrawNothingAndPatchRight) {
  struct Case {
    const char* name;
    int count;
    // Whether child i of step s is shown.
    std::function<bool(int step, int i)> shown;
  };
  const Case cases[] = {
      {"every child empty, then every child shown, then empty again", 6,
       [](int step, int) { return step == 1; }},
      {"10,000 alternating empty and full children, flipped each step", 10000,
       [](int step, int i) { return (i + step) % 2 == 0; }},
      {"a growing run of empty children at the front", 50,
       [](int step, int i) { return i >= step * 10; }},
  };
  for (const auto& c : cases) {
    int step = 0;
    auto draw = [&] {
      auto list = el("ul");
      for (int i = 0; i < c.count; ++i) {
        list.add(c.shown(step, i) ? li().text("row " + std::to_string(i)) : nothing());
      }
      return list;
    };
    PagedFixture f(draw);
    EXPECT_EQ(f.drawAll(), drawnAfresh(draw)) << c.name;
    for (step = 1; step < 4; ++step) {
      EXPECT_EQ(f.redraw(), drawnAfresh(draw)) << c.name << ", step " << step;
    }
  }
  // A view of nothing but empty children makes one node.
  Fixture empty([] { return div().add(nothing(), nothing(), nothing()); });
  EXPECT_EQ(empty.drawAll(), (Lines{"element 1 div", "append 0 1"}));
}
