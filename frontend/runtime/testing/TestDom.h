#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/runtime/EditSink.h"

namespace kestrova::testing {

// One node of the test page, built from edits the way the page builds its DOM.
struct DomNode {
  NodeId id = 0;
  bool isText = false;
  std::string tag;   // elements
  std::string text;  // text nodes
  std::map<std::string, std::string> attrs;
  std::map<std::string, PropValue> props;
  std::map<std::string, bool> listening;  // type -> preventDefault
  std::string html;                       // content set by an "html" edit
  std::string island;                     // name of a mounted island
  nlohmann::json islandProps;
  DomNode* parent = nullptr;
  std::vector<std::shared_ptr<DomNode>> children;

  // All text below this node, concatenated.
  std::string textContent() const;
  const std::string* attr(const std::string& name) const;
  // The current `value` property (what a field shows).
  std::string value() const;
};

// A tiny page: applies the edit operations of PROTOCOL.md to DomNodes. Any
// operation on an unknown node fails the apply, since the page would throw.
class TestDom {
 public:
  TestDom();
  // Applies the "edits" array of one message; throws std::runtime_error on
  // an edit the page could not apply.
  void apply(const nlohmann::json& edits);
  DomNode& root() { return *nodes_[0]; }
  const DomNode& root() const { return *nodes_[0]; }
  DomNode* node(NodeId id);
  // An HTML-like rendering of the tree under `node` (attributes sorted,
  // properties as [name=value], listeners as @type) for comparisons.
  static std::string serialize(const DomNode& node);
  std::string serialize() const { return serialize(root()); }

 private:
  DomNode& at(const nlohmann::json& id);
  void detach(DomNode& node);
  std::vector<std::shared_ptr<DomNode>> nodes_;
};

// Records edits as readable lines ("element 1 div", "insert 0 3 before 1")
// for exact-edit tests.
class EditRecorder final : public EditSink {
 public:
  std::vector<std::string> lines;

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
};

}  // namespace kestrova::testing
