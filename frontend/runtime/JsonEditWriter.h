#pragma once

#include <string>

#include "frontend/runtime/EditSink.h"

namespace kestrova {

// Writes edits as the JSON array of an "edits" message (PROTOCOL.md). Text
// goes straight into a string buffer: a first render of a long list is one
// allocation-light pass. Every text goes through appendJsonString, so the
// message is well-formed UTF-8 whatever the screens put in it.
class JsonEditWriter final : public EditSink {
 public:
  void createElement(NodeId id, std::string_view tag) override;
  void createText(NodeId id, std::string_view text) override;
  void setAttribute(NodeId id, std::string_view name, std::string_view value) override;
  void removeAttribute(NodeId id, std::string_view name) override;
  void setProperty(NodeId id, std::string_view name, const PropValue& value) override;
  void setText(NodeId id, std::string_view text) override;
  void setHtml(NodeId id, std::string_view html) override;
  void append(NodeId parent, NodeId child) override;
  void insertBefore(NodeId parent, NodeId child, NodeId before) override;
  void replace(NodeId old, NodeId replacement) override;
  void remove(NodeId id) override;
  void listen(NodeId id, std::string_view type, bool preventDefault) override;
  void unlisten(NodeId id, std::string_view type) override;
  void mountIsland(NodeId id, std::string_view name, const nlohmann::json& props) override;
  void updateIsland(NodeId id, const nlohmann::json& props) override;

  bool empty() const { return count_ == 0; }
  std::size_t count() const { return count_; }
  // The whole "edits" message with its sequence number; `init` marks the
  // batch that draws the whole tree for a page that has just said ready.
  std::string message(std::uint64_t seq, bool init = false) const;

 private:
  void begin(std::string_view op);
  void arg(NodeId id);
  void arg(std::string_view s);
  void end() { out_ += ']'; }

  std::string out_;
  std::size_t count_ = 0;
};

}  // namespace kestrova
