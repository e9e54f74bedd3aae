#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "frontend/runtime/Element.h"
#include "frontend/runtime/Loop.h"

namespace kestrova {
class Tree;
}

namespace kestrova::testing {

struct RandomView;

// The child components of the random trees, each made for one token (its
// first element) and counted while alive.
struct Census {
  bool counting = true;  // off while a tree is drawn afresh for comparison
  int made = 0;
  std::unordered_map<int, int> instanceOfToken;  // current token -> serial of the instance
};

// The edits that turn one random tree into the next, as "edits" messages:
// the stream the diff's property test checks against the test page and the
// interpreter's differential test against a real DOM.
class RandomDiffStream {
 public:
  explicit RandomDiffStream(unsigned seed);
  ~RandomDiffStream();
  RandomDiffStream(const RandomDiffStream&) = delete;
  RandomDiffStream& operator=(const RandomDiffStream&) = delete;

  // The next batch: the first draws a whole tree on an empty page, each later
  // one changes the page into a new random tree. Freed ids are released after
  // every other batch only, as when changes pile up before the page's ack.
  std::string next();
  // The batch that draws the latest tree whole on an empty page.
  std::string drawnAfresh();
  // After next(): the child components that should have lived on (same
  // type and key in a slot whose ancestors all stayed) but were made anew,
  // as "token before -> token now" lines; empty when every one survived.
  std::string lostInstances() const;

 private:
  std::mt19937 rng_;
  Loop loop_;
  int nextToken_ = 0;
  Census census_;
  std::unordered_map<int, int> instancesBefore_;
  std::unique_ptr<Element> previous_;
  std::unique_ptr<Element> current_;
  RandomView* view_ = nullptr;  // owned by tree_
  std::unique_ptr<Tree> tree_;
  std::uint64_t seq_ = 0;
};

}  // namespace kestrova::testing
