#include "frontend/runtime/Page.h"

#include <cstdio>
#include <exception>

#include "frontend/runtime/JsonEditWriter.h"

namespace kestrova {

namespace {

void drop(std::string_view why) {
  std::fprintf(stderr, "Dropped page message: %.*s\n", static_cast<int>(why.size()), why.data());
}

std::optional<std::size_t> indexOf(const nlohmann::json& message) {
  auto it = message.find("index");
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::size_t>();
}

std::string pathOf(const nlohmann::json& message) {
  auto it = message.find("path");
  return it != message.end() && it->is_string() ? it->get<std::string>() : "/";
}

}  // namespace

Page::Page(std::unique_ptr<Component> root)
    : tree_(this, std::move(root), [this] { scheduleDraw(); }) {}

Page::~Page() {
  *alive_ = false;
  ui_.detach();
}

void Page::connect(PageChannel& channel) {
  disconnect();
  channel_ = &channel;
}

void Page::disconnect() {
  channel_ = nullptr;
  ready_ = false;
  awaitingAck_ = 0;
  ui_.detach();
}

void Page::receive(std::string_view text) {
  if (text.size() > kMaxMessage) return drop("larger than 1 MiB");
  // Messages nest a few levels (an island's detail a few more); deeper ones
  // are refused while parsing, before any code copies or prints them
  // recursively.
  bool tooDeep = false;
  auto message = nlohmann::json::parse(
      text,
      [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kMaxDepth) tooDeep = true;
        return !tooDeep;
      },
      /*allow_exceptions=*/false);
  if (tooDeep) return drop("nested too deeply");
  if (message.is_discarded()) return drop("not valid JSON");
  if (!message.is_object() || !message.contains("t") || !message["t"].is_string()) {
    return drop("not a message object");
  }
  const auto& kind = message["t"].get_ref<const std::string&>();
  if (kind == "ready") return onReady(message);
  if (!ready_) return drop("the page has not said it is ready");
  if (kind == "ack") return onAck(message);
  if (kind == "redraw") return onRedraw(message);
  if (kind == "event") return onEvent(message);
  if (kind == "reply") {
    if (!message.contains("id") || !message["id"].is_number_unsigned() ||
        !ui_.reply(message["id"].get<std::uint64_t>(), message.value("value", nlohmann::json()))) {
      drop("reply to no waiting call");
    }
    return;
  }
  if (kind == "popstate") return router_.popState(pathOf(message), indexOf(message));
  drop("unknown kind");
}

void Page::onReady(const nlohmann::json& message) {
  if (!channel_) return drop("ready without a connection");
  // A page of another build (a browser tab left open across an update, a
  // cached script) would misread the edits: it is left undrawn.
  const auto version = message.find("v");
  if (version == message.end() || !version->is_number_integer() || *version != kProtocolVersion) {
    const std::string said = version == message.end() ? "none" : version->dump();
    std::fprintf(stderr,
                 "Refused the page: it speaks page protocol version %s, this program %d; reload "
                 "the page\n",
                 said.c_str(), kProtocolVersion);
    ready_ = false;
    awaitingAck_ = 0;
    ui_.detach();
    return;
  }
  // A reload: the new page knows none of the old one's nodes.
  ready_ = true;
  router_.restore(pathOf(message), indexOf(message));
  drawWhole();
  ui_.attach([this](const std::string& text) {
    if (channel_) channel_->send(text);
  });
}

bool Page::answersBatchInFlight(const nlohmann::json& message) const {
  return awaitingAck_ != 0 && message.contains("seq") && message["seq"].is_number_unsigned() &&
         message["seq"].get<std::uint64_t>() == awaitingAck_;
}

void Page::onAck(const nlohmann::json& message) {
  if (!answersBatchInFlight(message)) return drop("ack of no batch in flight");
  awaitingAck_ = 0;
  tree_.releaseIds();
  if (tree_.hasChanges()) drawChanges();
}

void Page::onRedraw(const nlohmann::json& message) {
  if (!answersBatchInFlight(message)) return drop("redraw for no batch in flight");
  const bool wasWhole = awaitingAck_ == wholeSeq_;
  awaitingAck_ = 0;
  if (wasWhole) {
    // Drawing the same tree again at once would most likely fail the same
    // way; the next change brings a new attempt instead of a busy loop.
    std::fprintf(stderr,
                 "The page failed to draw the whole tree; it is drawn again on the next change\n");
    wholeDue_ = true;
    return;
  }
  std::fprintf(stderr, "The page failed to apply edits %llu; drawing the whole tree again\n",
               static_cast<unsigned long long>(message["seq"].get<std::uint64_t>()));
  drawWhole();
}

void Page::onEvent(const nlohmann::json& message) {
  if (!message.contains("id") || !message["id"].is_number_unsigned() || !message.contains("type") ||
      !message["type"].is_string()) {
    return drop("event without node id or type");
  }
  auto id = message["id"].get<std::uint64_t>();
  if (id > UINT32_MAX) return drop("unknown node id");
  try {
    switch (tree_.dispatch(static_cast<NodeId>(id), Event::fromMessage(message))) {
      case Tree::Dispatch::Handled:
        break;
      case Tree::Dispatch::UnknownNode:
        drop("unknown node id");
        break;
      case Tree::Dispatch::NoHandler:
        drop("no handler for the event");
        break;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error in event handler: %s\n", e.what());
  }
}

void Page::scheduleDraw() {
  if (drawPosted_) return;
  drawPosted_ = true;
  Loop::current().post([this, alive = alive_] {
    if (!*alive) return;
    drawPosted_ = false;
    drawChanges();
  });
}

void Page::drawChanges() {
  // Not ready: the whole tree is drawn on ready. In flight: merged into the
  // batch that follows the ack.
  if (!ready_ || awaitingAck_ != 0 || !tree_.hasChanges()) return;
  if (wholeDue_) {
    // The page threw its nodes away: the changes are made to the tree
    // unseen, and the page gets the result whole.
    JsonEditWriter unseen;
    tree_.drawChanged(unseen);
    return drawWhole();
  }
  JsonEditWriter edits;
  tree_.drawChanged(edits);
  if (edits.empty()) return;
  awaitingAck_ = ++seq_;
  channel_->send(edits.message(awaitingAck_));
}

// For an empty page: one that has just said ready, or one that emptied
// itself after failing on a batch. Ids freed meanwhile stay unused until the
// page has acknowledged this batch, like any other.
void Page::drawWhole() {
  wholeDue_ = false;
  JsonEditWriter edits;
  tree_.drawAll(edits);
  awaitingAck_ = wholeSeq_ = ++seq_;
  channel_->send(edits.message(awaitingAck_, /*init=*/true));
}

}  // namespace kestrova
