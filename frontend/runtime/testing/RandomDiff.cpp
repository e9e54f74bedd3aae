#include "frontend/runtime/testing/RandomDiff.h"

#include <algorithm>
#include <functional>

#include "frontend/runtime/JsonEditWriter.h"
#include "frontend/runtime/Tree.h"

namespace kestrova::testing {

// A component that draws whatever it is given.
struct RandomView : Component {
  std::function<Element()> draw;
  Element render() override { return draw(); }
  void redraw() { invalidate(); }
};

namespace {

std::string drawWhole(const Element& tree, std::uint64_t seq) {
  auto* view = new RandomView;
  view->draw = [&] { return tree; };
  Tree fresh(nullptr, std::unique_ptr<Component>(view), [] {});
  JsonEditWriter edits;
  fresh.drawAll(edits);
  return edits.message(seq, /*init=*/true);
}

// A random element tree over a small alphabet of keys, tags, texts and
// attributes, so that consecutive trees share much and differ in every way
// the diff handles.
Element randomTree(std::mt19937& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  static const char* tags[] = {"div", "span", "p"};
  // Texts a page must take as they are: markup, quotes, accents, and bytes
  // that are not UTF-8 (written as U+FFFD).
  static const char* texts[] = {"x", "y", "<b>\"a\" & 'b'</b>", "caf\xC3\xA9 \xFF\xFE"};
  auto node = el(tags[pick(3)]);
  if (pick(3) == 0) node.cls(pick(2) ? "a" : "b");
  if (pick(4) == 0) node.attr("title", pick(2) ? "t1" : "\"t\" <2>");
  if (pick(4) == 0) node.onClick([] {});
  // Properties stay on a node once set, so only one tag carries them, always.
  if (node.tag() == "p") node.value(pick(2) ? "v1" : "v2");
  if (depth == 0) return std::move(node).text(texts[pick(4)]);
  const bool keyed = pick(2) == 0;
  std::vector<int> keys(8);
  for (int i = 0; i < 8; ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), rng);
  int count = pick(6);
  for (int i = 0; i < count; ++i) {
    if (pick(6) == 0) {
      node.add(text(pick(2) ? "t" : "u"));
      continue;
    }
    // Lazy subtrees drawn from a few seeds, so that one is often kept as it is.
    auto child = pick(5) == 0 ? lazy(
                                    +[](const unsigned& seed) {
                                      std::mt19937 own(seed);
                                      return randomTree(own, 1);
                                    },
                                    static_cast<unsigned>(pick(3)))
                              : randomTree(rng, depth - 1);
    if (keyed) child.key("k" + std::to_string(keys[i]));
    node.add(std::move(child));
  }
  return node;
}

}  // namespace

RandomDiffStream::RandomDiffStream(unsigned seed)
    : rng_(seed), current_(std::make_unique<Element>()) {}

RandomDiffStream::~RandomDiffStream() = default;

std::string RandomDiffStream::next() {
  *current_ = randomTree(rng_, 3);
  ++seq_;
  if (!tree_) {
    view_ = new RandomView;
    view_->draw = [this] { return *current_; };
    tree_ = std::make_unique<Tree>(nullptr, std::unique_ptr<Component>(view_), [] {});
    JsonEditWriter edits;
    tree_->drawAll(edits);
    return edits.message(seq_, /*init=*/true);
  }
  // The root is the only component; any change of its tree redraws it.
  view_->redraw();
  JsonEditWriter edits;
  tree_->drawChanged(edits);
  if (seq_ % 2) tree_->releaseIds();
  return edits.message(seq_);
}

std::string RandomDiffStream::drawnAfresh() {
  return drawWhole(*current_, 1);
}

}  // namespace kestrova::testing
