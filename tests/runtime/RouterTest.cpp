/*
 * Follows the router through its own moves, through history events sent by the browser and through
 * reloads. Most tests run it inside a Harness, where they can compare three views of one move: the
 * router's entries, the drawn path and the history calls sent to the page. The listener test needs
 * only a bare Ui.
 */
#include "frontend/runtime/Router.h"

#include <gtest/gtest.h>

#include "frontend/runtime/testing/Harness.h"

using namespace kestrova;
using kestrova::testing::Harness;

namespace {

// Draws the current path, so getByText can show that a move reached the page and not just the
// router.
struct Where : Component {
  Element render() override { return span().text(router().current().path); }
};

nlohmann::json historyCall(const char* op, const char* path, int index) {
  return {{"op", op}, {"path", path}, {"index", index}};
}

}  // namespace

TEST(Router, NavigateReplaceAndBack) {
  Loop loop;
  Harness h(std::make_unique<Where>(), "/dashboard");
  Router& r = h.router();
  EXPECT_EQ(r.current().path, "/dashboard");
  r.navigate("/courses", {{"subjectFilter", "Physics"}});
  r.navigate("/coursedetails", {{"course", {{"id", "c1"}}}});
  // Replacing swaps the top entry, so the history is /dashboard, /courses, /purchase and its size
  // stays 3.
  r.navigate("/purchase", nullptr, /*replace=*/true);
  EXPECT_EQ(r.current().path, "/purchase");
  EXPECT_EQ(r.size(), 3u);
  r.back();
  EXPECT_EQ(r.current(), (HistoryEntry{"/courses", {{"subjectFilter", "Physics"}}}));
  r.back();
  r.back();  // at the first entry: stays
  EXPECT_EQ(r.current().path, "/dashboard");
  r.navigate("/profile");  // drops the forward entries
  EXPECT_EQ(r.size(), 2u);
  h.settle();
  EXPECT_NO_THROW(h.getByText("/profile"));

  // Three calls of back() give only two "back" messages, as the one at the first entry sends
  // nothing. /purchase keeps index 2 of the entry it replaced, and /profile gets index 1 because
  // the router stood at 0.
  std::vector<nlohmann::json> sent;
  for (const auto& c : h.callsNamed("history")) sent.push_back(c["args"]);
  EXPECT_EQ(sent, (std::vector<nlohmann::json>{historyCall("replace", "/dashboard", 0),
                                               historyCall("push", "/courses", 1),
                                               historyCall("push", "/coursedetails", 2),
                                               historyCall("replace", "/purchase", 2),
                                               {{"op", "back"}},
                                               {{"op", "back"}},
                                               historyCall("push", "/profile", 1)}));
}

TEST(Router, BrowserHistoryMovesAreFollowed) {
  Loop loop;
  Harness h(std::make_unique<Where>(), "/a");
  h.router().navigate("/b");
  h.router().navigate("/c");
  // Moving to index 0 keeps the later entries, which is why index 1 can be reached next.
  h.sendRaw(R"({"t":"popstate","path":"/a","index":0})");
  EXPECT_EQ(h.router().current().path, "/a");
  EXPECT_NO_THROW(h.getByText("/a"));
  h.sendRaw(R"({"t":"popstate","path":"/b","index":1})");  // forward
  EXPECT_EQ(h.router().position(), 1u);
  // An entry the router does not know takes the current one's place.
  h.sendRaw(R"({"t":"popstate","path":"/elsewhere","index":null})");
  EXPECT_EQ(h.router().current(), (HistoryEntry{"/elsewhere", nullptr}));
  EXPECT_EQ(h.router().size(), 3u);
}

TEST(Router, AReloadKeepsTheHistoryItKnows) {
  Loop loop;
  Harness h(std::make_unique<Where>(), "/a");
  h.router().navigate("/b", {{"k", 1}});
  // Only path and index are passed here, so the state {"k": 1} must come from the entry the router
  // kept.
  h.reload("/b", 1);
  EXPECT_EQ(h.router().current(), (HistoryEntry{"/b", {{"k", 1}}}));
  EXPECT_GT(h.router().position(), 0u);
  // Index 7 lies beyond the two known entries, so the history starts again with this path alone.
  h.reload("/other", 7);  // an entry from before this run
  EXPECT_EQ(h.router().size(), 1u);
  EXPECT_EQ(h.router().current().path, "/other");
}

TEST(Router, ListenersHearEveryChange) {
  Loop loop;
  Ui ui;
  Router r(ui);
  std::vector<std::string> heard;
  auto id = r.listen([&](const HistoryEntry& e) { heard.push_back(e.path); });
  r.navigate("/x");
  r.back();
  r.unlisten(id);
  r.navigate("/y");
  EXPECT_EQ(heard, (std::vector<std::string>{"/x", "/"}));
}
