#include "frontend/runtime/testing/RandomDiff.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// A child component that shows nothing of its own state, so that a tree
// drawn afresh looks the same, and records which instance holds which token.
struct Probe : Component {
  Probe(int token, Census* census) : census_(census), serial_(++census->made) {
    update(token, census);
  }
  ~Probe() override {
    auto it = census_->instanceOfToken.find(token_);
    if (it != census_->instanceOfToken.end() && it->second == serial_) {
      census_->instanceOfToken.erase(it);
    }
  }
  void update(int token, Census*) {
    token_ = token;
    if (census_->counting) census_->instanceOfToken[token] = serial_;
  }
  Element render() override { return span().cls("probe").text("c"); }

 private:
  Census* census_;
  int serial_;
  int token_ = 0;
};

// A component element keeps its token in an attribute the tree ignores, for
// matchSlots() to read.
int tokenOf(const Element& e) {
  return std::stoi(*e.findAttr("data-token"));
}

// The pairs of components whose slots the diff keeps: elements of the same
// kind, tag and key, unkeyed children by position and keyed ones by key.
void matchSlots(const Element& before, const Element& now, std::vector<std::pair<int, int>>& kept) {
  if (before.kind() != now.kind() || before.keyValue() != now.keyValue()) return;
  if (now.kind() == Element::Kind::Component) {
    kept.emplace_back(tokenOf(before), tokenOf(now));
    return;
  }
  if (now.kind() != Element::Kind::Tag || before.tag() != now.tag()) return;
  const auto& old = before.children();
  const auto& next = now.children();
  for (std::size_t j = 0; j < next.size(); ++j) {
    const Element* match = nullptr;
    if (!next[j].keyValue().empty()) {
      for (const auto& c : old) {
        if (c.keyValue() == next[j].keyValue()) match = &c;
      }
    } else if (j < old.size() && old[j].keyValue().empty()) {
      match = &old[j];
    }
    if (match) matchSlots(*match, next[j], kept);
  }
}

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
// `tokens` is null inside lazy views, which draw the same tree from a seed
// each time and so make no components.
Element randomTree(std::mt19937& rng, int depth, int* tokens, Census* census) {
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
    // Empty slots come and go before and between the others.
    if (pick(5) == 0) {
      node.add(nothing());
      continue;
    }
    if (tokens && pick(5) == 0) {
      const int token = ++*tokens;
      auto probe = component<Probe>(token, census).attr("data-token", std::to_string(token));
      // Among unkeyed siblings a key naming the slot matches as the slot
      // does, and keeps the stream free of remount reports.
      probe.key(keyed ? "k" + std::to_string(keys[i]) : "slot" + std::to_string(i));
      node.add(std::move(probe));
      continue;
    }
    // Lazy subtrees drawn from a few seeds, so that one is often kept as it is.
    auto child = pick(5) == 0 ? lazy(
                                    +[](const unsigned& seed) {
                                      std::mt19937 own(seed);
                                      return randomTree(own, 1, nullptr, nullptr);
                                    },
                                    static_cast<unsigned>(pick(3)))
                              : randomTree(rng, depth - 1, tokens, census);
    if (keyed) child.key("k" + std::to_string(keys[i]));
    node.add(std::move(child));
  }
  return node;
}

}  // namespace

RandomDiffStream::RandomDiffStream(unsigned seed)
    : rng_(seed), previous_(std::make_unique<Element>()), current_(std::make_unique<Element>()) {}

RandomDiffStream::~RandomDiffStream() = default;

std::string RandomDiffStream::next() {
  instancesBefore_ = census_.instanceOfToken;
  std::swap(previous_, current_);
  *current_ = randomTree(rng_, 3, &nextToken_, &census_);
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
  census_.counting = false;
  auto whole = drawWhole(*current_, 1);
  census_.counting = true;
  return whole;
}

std::string RandomDiffStream::lostInstances() const {
  std::vector<std::pair<int, int>> kept;
  matchSlots(*previous_, *current_, kept);
  std::string lost;
  for (const auto& [before, now] : kept) {
    if (instancesBefore_.at(before) != census_.instanceOfToken.at(now)) {
      lost += std::to_string(before) + " -> " + std::to_string(now) + "\n";
    }
  }
  return lost;
}

}  // namespace kestrova::testing
