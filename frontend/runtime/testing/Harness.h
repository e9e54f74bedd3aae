#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/runtime/Page.h"
#include "frontend/runtime/testing/TestDom.h"

namespace kestrova::testing {

// Mounts a component on a test page without a browser: edits and events
// travel as the same JSON messages the real page exchanges, the page's DOM
// is a TestDom, and the page's boxes are answered from a script. Needs a Loop
// on the calling thread (declare `Loop loop;` first).
//
//   Loop loop;
//   Harness h(std::make_unique<LoginScreen>(...), "/login");
//   h.input(h.getByRole("textbox", "Email"), "a@b.c");
//   h.click(h.getByText("Sign In"));
//   EXPECT_EQ(h.router().current().path, "/dashboard");
class Harness final : public PageChannel {
 public:
  explicit Harness(std::unique_ptr<Component> root, std::string path = "/");
  ~Harness() override;

  // Runs the loop until no posted work, acks or replies remain (timers that
  // are not yet due stay pending; see advance()).
  void settle();
  // Moves the loop's clock on, then settles.
  void advance(Loop::Duration by);

  // Queries; the get* forms throw with the page's markup when nothing matches.
  DomNode* findByText(std::string_view text);
  DomNode& getByText(std::string_view text);
  // Roles: button, link, textbox, checkbox, heading, img, or an explicit role
  // attribute. `name` (when given) must equal the text, aria-label or placeholder.
  std::vector<DomNode*> findAllByRole(std::string_view role, std::string_view name = {});
  DomNode& getByRole(std::string_view role, std::string_view name = {});
  std::vector<DomNode*> findAll(const std::function<bool(const DomNode&)>& match);
  DomNode* findByAttr(std::string_view name, std::string_view value);
  DomNode* findIsland(std::string_view name);

  // Events, delivered to the nearest node listening to the type, then settled.
  void click(DomNode& node);
  // Types `text` into a field: its value becomes `text`, then "input".
  void input(DomNode& node, std::string text);
  void change(DomNode& node, std::string value);
  void toggle(DomNode& node, bool checked);
  void key(DomNode& node, std::string key, std::string type = "keydown");
  void submit(DomNode& node);
  // The user chooses one file in a file field: the page keeps its bytes for
  // "readfile" calls and reports the change with the file's handle. The
  // reported size may differ from the bytes (a file that changed meanwhile).
  void chooseFile(DomNode& field, std::string name, std::string type, std::string bytes,
                  std::optional<std::uint64_t> reportedSize = std::nullopt);
  // Any event with extra fields (pointer position, island detail...).
  void fire(DomNode& node, std::string type, nlohmann::json fields = nlohmann::json::object());
  // The page reloads at `path`: a fresh DOM, then "ready" with the position
  // the browser kept for the entry.
  void reload(std::string path, std::optional<std::size_t> index = std::nullopt);
  // A message as the page would send it, unchecked (malformed ones too).
  void sendRaw(std::string_view text);
  // The page fails halfway through the next batch of edits, as a page with a
  // fault would: it keeps what it applied, ignores further batches and asks
  // for the whole tree.
  void failNextBatch() { failNextBatch_ = true; }

  // Dialogs and calls. Confirmations take the queued answers in order, then
  // `defaultConfirm`.
  std::vector<std::string> alerts;
  std::vector<std::string> confirms;
  std::deque<bool> confirmAnswers;
  bool defaultConfirm = true;
  // What the clipboard and share calls answer; by default the page has a
  // clipboard and no share facility, like a desktop browser.
  bool clipboardAnswer = true;
  nlohmann::json shareAnswer = "unavailable";
  // Chosen files by handle, as the page holds them until "dropfile".
  std::map<std::string, std::string> files;
  // Every call message the page received ("history", "open", "docclass", ...).
  std::vector<nlohmann::json> calls;
  std::vector<nlohmann::json> callsNamed(std::string_view fn) const;

  Page& page() { return *page_; }
  Router& router() { return page_->router(); }
  TestDom& dom() { return dom_; }
  std::string html() const { return dom_.serialize(); }
  // How many "edits" messages arrived, and the edits of the latest one.
  std::size_t batches() const { return batches_; }
  const nlohmann::json& lastEdits() const { return lastEdits_; }

  // PageChannel: a message from C++ to the page.
  void send(std::string message) override;

 private:
  void ready(std::string path, std::optional<std::size_t> index);
  void deliver(std::string message);
  DomNode* listenerFor(DomNode& node, const std::string& type);
  void fail(const std::string& what) const;

  TestDom dom_;
  std::unique_ptr<Page> page_;
  std::deque<std::string> toCpp_;
  bool initialized_ = false;  // an "init" batch arrived since the last (re)load
  bool failNextBatch_ = false;
  std::size_t batches_ = 0;
  int nextFileHandle_ = 1;
  nlohmann::json lastEdits_;
};

}  // namespace kestrova::testing
