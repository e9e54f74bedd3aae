// The UI runtime's promises for long lists: a 2,000-row keyed list drawn
// first, redrawn after one row's text changed (C++ time including the diff
// and the JSON message; the edit count must stay at most 3 whatever the
// length), and reordered; and a list of alternating empty and full slots
// flipped, in time linear in its length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "frontend/runtime/JsonEditWriter.h"
#include "frontend/runtime/Tree.h"

using namespace kestrova;

namespace {

struct Row {
  std::string id;
  std::string title;
  bool operator==(const Row&) const = default;
};

Element rowView(const Row& r) {
  return li().cls("row").add(span().cls("title").text(r.title),
                             button().text("Open").onClick([] {}));
}

// Every row built and compared on each draw.
struct ListView : Component {
  std::vector<Row> rows;
  Element render() override {
    auto list = el("ul").cls("rows");
    for (const auto& r : rows) list.add(rowView(r).key(r.id));
    return list;
  }
  void redraw() { invalidate(); }
};

// Rows as lazy views: only a row whose data changed is built and compared.
struct LazyListView : ListView {
  Element render() override {
    auto list = el("ul").cls("rows");
    for (const auto& r : rows) list.add(lazy(rowView, r).key(r.id));
    return list;
  }
};

std::vector<Row> makeRows(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({"r" + std::to_string(i), "Lesson " + std::to_string(i)});
  return rows;
}

void FirstRender(benchmark::State& state) {
  Loop loop;
  const auto rows = makeRows(static_cast<int>(state.range(0)));
  std::size_t edits = 0;
  for (auto _ : state) {
    auto* view = new ListView;
    view->rows = rows;
    Tree tree(nullptr, std::unique_ptr<Component>(view), [] {});
    JsonEditWriter writer;
    tree.drawAll(writer);
    benchmark::DoNotOptimize(writer.message(1, true));
    edits = writer.count();
  }
  state.counters["edits"] = static_cast<double>(edits);
}

// A list of `count` rows drawn once, ready to be changed and drawn again.
template <class View>
struct MountedList {
  Loop loop;
  View* view = new View;
  Tree tree{nullptr, std::unique_ptr<Component>(view), [] {}};

  explicit MountedList(int count) {
    view->rows = makeRows(count);
    JsonEditWriter first;
    tree.drawAll(first);
  }
  // Draws the changed rows as the page would receive them; returns the edit count.
  std::size_t redraw() {
    view->redraw();
    JsonEditWriter writer;
    tree.drawChanged(writer);
    tree.releaseIds();
    benchmark::DoNotOptimize(writer.message(2));
    return writer.count();
  }
};

template <class View>
void OneRowTextChange(benchmark::State& state) {
  MountedList<View> list(static_cast<int>(state.range(0)));
  auto& rows = list.view->rows;
  std::size_t edits = 0;
  int i = 0;
  for (auto _ : state) {
    rows[rows.size() / 2].title = "Changed " + std::to_string(i++);
    edits = list.redraw();
  }
  state.counters["edits"] = static_cast<double>(edits);
  if (edits > 3) state.SkipWithError("one row's change took more than 3 edits");
}

void KeyedReorder(benchmark::State& state) {
  MountedList<ListView> list(static_cast<int>(state.range(0)));
  auto& rows = list.view->rows;
  std::mt19937 rng(7);
  std::size_t edits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Ten rows move to random places, as a sort by another column would not,
    // but a drag or a live update does.
    for (int k = 0; k < 10; ++k) {
      auto from = rng() % rows.size();
      auto to = rng() % rows.size();
      auto row = rows[from];
      rows.erase(rows.begin() + static_cast<long>(from));
      rows.insert(rows.begin() + static_cast<long>(to), row);
    }
    state.ResumeTiming();
    edits = list.redraw();
  }
  state.counters["edits"] = static_cast<double>(edits);
}

void FullReverse(benchmark::State& state) {
  MountedList<ListView> list(static_cast<int>(state.range(0)));
  auto& rows = list.view->rows;
  std::size_t edits = 0;
  for (auto _ : state) {
    std::reverse(rows.begin(), rows.end());
    edits = list.redraw();
  }
  state.counters["edits"] = static_cast<double>(edits);
}

// Every other child empty, the empty and the full ones swapped on each
// draw: half the slots gain a node and half lose one. The time per child
// must stay flat as the list grows (no search along the siblings).
struct AlternatingView : Component {
  int count = 0;
  int shift = 0;
  Element render() override {
    auto list = el("ul").cls("rows");
    for (int i = 0; i < count; ++i) {
      list.add((i + shift) % 2 ? li().text("Lesson " + std::to_string(i)) : nothing());
    }
    return list;
  }
  void redraw() { invalidate(); }
};

void AlternatingEmptySlots(benchmark::State& state) {
  Loop loop;
  auto* view = new AlternatingView;
  view->count = static_cast<int>(state.range(0));
  Tree tree(nullptr, std::unique_ptr<Component>(view), [] {});
  JsonEditWriter first;
  tree.drawAll(first);
  std::size_t edits = 0;
  for (auto _ : state) {
    ++view->shift;
    view->redraw();
    JsonEditWriter writer;
    tree.drawChanged(writer);
    tree.releaseIds();
    benchmark::DoNotOptimize(writer.message(2));
    edits = writer.count();
  }
  state.counters["edits"] = static_cast<double>(edits);
  state.SetComplexityN(state.range(0));
}

// Building the 2,000 rows' elements alone: the part of a redraw that is
// the screen's own code rather than the diff.
void BuildElementsOnly(benchmark::State& state) {
  Loop loop;
  ListView view;
  view.rows = makeRows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto e = view.render();
    benchmark::DoNotOptimize(e);
  }
}

}  // namespace

BENCHMARK(FirstRender)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(OneRowTextChange<ListView>)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(OneRowTextChange<LazyListView>)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyedReorder)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullReverse)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AlternatingEmptySlots)
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BuildElementsOnly)->Arg(2000)->Unit(benchmark::kMicrosecond);
