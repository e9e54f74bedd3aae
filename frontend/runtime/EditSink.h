#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "frontend/runtime/Element.h"

namespace kestrova {

// Page nodes are named by integer ids; 0 is the mount root.
using NodeId = std::uint32_t;

// Where the diff writes its edits: the page's JSON writer, or a recorder in
// tests. One method per operation of PROTOCOL.md, in the same order.
class EditSink {
 public:
  virtual ~EditSink() = default;
  virtual void createElement(NodeId id, std::string_view tag) = 0;
  virtual void createText(NodeId id, std::string_view text) = 0;
  virtual void setAttribute(NodeId id, std::string_view name, std::string_view value) = 0;
  virtual void removeAttribute(NodeId id, std::string_view name) = 0;
  virtual void setProperty(NodeId id, std::string_view name, const PropValue& value) = 0;
  virtual void setText(NodeId id, std::string_view text) = 0;
  virtual void setHtml(NodeId id, std::string_view html) = 0;
  virtual void append(NodeId parent, NodeId child) = 0;
  virtual void insertBefore(NodeId parent, NodeId child, NodeId before) = 0;
  virtual void replace(NodeId old, NodeId replacement) = 0;
  virtual void remove(NodeId id) = 0;
  virtual void listen(NodeId id, std::string_view type, bool preventDefault) = 0;
  virtual void unlisten(NodeId id, std::string_view type) = 0;
  virtual void mountIsland(NodeId id, std::string_view name, const nlohmann::json& props) = 0;
  virtual void updateIsland(NodeId id, const nlohmann::json& props) = 0;
};

}  // namespace kestrova
