#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "frontend/runtime/Component.h"
#include "frontend/runtime/PageChannel.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Tree.h"
#include "frontend/runtime/Ui.h"

namespace kestrova {

// The C++ side of one drawn page: the root component's tree, the handshake
// and batching of edits, the page's events, calls and history. Nothing is
// sent before the page says it is ready; then the whole tree goes in one
// "edits" message and later changes follow one batch at a time, each waiting
// for the page's ack while further changes are merged into the next one. A
// page that fails to apply a batch asks for the whole tree instead of an ack.
class Page {
 public:
  // Page messages longer than this are dropped unread.
  static constexpr std::size_t kMaxMessage = 1 << 20;
  static constexpr int kMaxDepth = 32;
  // The version of PROTOCOL.md this side speaks; a page that says another
  // one in its "ready" is not drawn.
  static constexpr int kProtocolVersion = 2;

  explicit Page(std::unique_ptr<Component> root);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  void connect(PageChannel& channel);
  void disconnect();
  // One message from the page; malformed ones are dropped with one line on
  // standard error and change nothing.
  void receive(std::string_view message);

  Ui& ui() { return ui_; }
  Router& router() { return router_; }
  bool isReady() const { return ready_; }

 private:
  void onReady(const nlohmann::json& message);
  void onAck(const nlohmann::json& message);
  void onRedraw(const nlohmann::json& message);
  void onEvent(const nlohmann::json& message);
  bool answersBatchInFlight(const nlohmann::json& message) const;
  void scheduleDraw();
  void drawChanges();
  void drawWhole();

  Ui ui_;
  Router router_{ui_};
  Tree tree_;
  PageChannel* channel_ = nullptr;
  bool ready_ = false;
  bool drawPosted_ = false;
  std::uint64_t seq_ = 0;
  std::uint64_t awaitingAck_ = 0;  // 0: no batch in flight
  std::uint64_t wholeSeq_ = 0;     // the latest batch that drew the whole tree
  bool wholeDue_ = false;          // the next batch draws the whole tree
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrova
