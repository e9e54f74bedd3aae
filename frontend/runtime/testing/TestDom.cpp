/*
 * Replays edit messages onto a small in-memory page that can be rendered as text, and separately
 * writes sink calls down as readable lines. apply() takes the operation name from the front of
 * each edit, finds existing nodes through at(), and moves them with place() and detach(), which
 * keep parent pointers and child lists in step. nodes_ is indexed by node id and shares ownership
 * with the child lists, so emptying a slot makes that id unknown from then on. EditRecorder
 * touches no page: its methods only append to lines.
 */
#include "frontend/runtime/testing/TestDom.h"

#include <algorithm>
#include <stdexcept>

namespace kestrova::testing {

namespace {

// A string is shown without quotes and a boolean as a word, so the text "true" and the boolean
// true read alike in the output.
std::string show(const PropValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return std::get<bool>(v) ? "true" : "false";
}

}  // namespace

// Walks the children depth first, so a div holding the text "a" and a span with "b" gives "ab".
// Content set by an "html" edit is not parsed into nodes and therefore does not appear.
std::string DomNode::textContent() const {
  if (isText) return text;
  std::string out;
  for (const auto& c : children) out += c->textContent();
  return out;
}

// Null means the attribute is absent, which differs from present but empty. The pointer refers
// into the map and lasts until that attribute is erased or the node is freed.
const std::string* DomNode::attr(const std::string& name) const {
  auto it = attrs.find(name);
  return it == attrs.end() ? nullptr : &it->second;
}

std::string DomNode::value() const {
  auto it = props.find("value");
  return it == props.end() ? "" : show(it->second);
}

// The root takes slot 0 before any edit runs, because root() dereferences that slot without a
// check and edits may not create node 0.
TestDom::TestDom() {
  nodes_.push_back(std::make_shared<DomNode>());
  nodes_[0]->tag = "root";
}

// Gives null both for an id past the end and for a slot that is empty, be it a removed node or an
// id never created.
DomNode* TestDom::node(NodeId id) {
  return id < nodes_.size() ? nodes_[id].get() : nullptr;
}

DomNode& TestDom::at(const nlohmann::json& id) {
  // The type check comes first, so a negative or non-numeric id is reported here instead of being
  // converted to an index.
  if (!id.is_number_unsigned() || id.get<std::size_t>() >= nodes_.size() ||
      !nodes_[id.get<std::size_t>()]) {
    throw std::runtime_error("edit names unknown node " + id.dump());
  }
  return *nodes_[id.get<std::size_t>()];
}

// Erasing the entry drops the parent's share in the node, yet the node is written to afterwards.
// Callers must therefore hold another reference, which is its slot in nodes_ or the copy place()
// keeps.
void TestDom::detach(DomNode& node) {
  if (!node.parent) return;
  auto& siblings = node.parent->children;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                              [&](const auto& c) { return c.get() == &node; }));
  node.parent = nullptr;
}

// Edits run in array order, and one that throws leaves those before it applied.
void TestDom::apply(const nlohmann::json& edits) {
  for (const auto& e : edits) {
    const std::string op = e.at(0).get<std::string>();
    auto create = [&](bool isText) {
      auto id = e.at(1).get<std::size_t>();
      if (id == 0) throw std::runtime_error("edit creates node 0");
      // Ids may arrive with gaps. On a page with only the root, creating node 5 grows the table to
      // six slots and leaves 1 to 4 null, which at() treats as unknown.
      if (nodes_.size() <= id) nodes_.resize(id + 1);
      nodes_[id] = std::make_shared<DomNode>();
      nodes_[id]->id = static_cast<NodeId>(id);
      nodes_[id]->isText = isText;
      (isText ? nodes_[id]->text : nodes_[id]->tag) = e.at(2).get<std::string>();
    };
    auto place = [&](DomNode& parent, DomNode& child, DomNode* before) {
      if (&child == &parent) throw std::runtime_error("node placed in itself");
      auto keep = nodes_[child.id];
      // Detaching comes before the search because a move within one parent shifts the list and
      // would invalidate the position. Moving c before a in [a, b, c] first gives [a, b], then [c,
      // a, b]. Inserting a node before itself throws, since it has already left the list.
      detach(child);
      auto& list = parent.children;
      auto pos = list.end();
      if (before) {
        pos = std::find_if(list.begin(), list.end(),
                           [&](const auto& c) { return c.get() == before; });
        if (pos == list.end()) throw std::runtime_error("insert before a node of another parent");
      }
      list.insert(pos, keep);
      child.parent = &parent;
    };
    if (op == "element") {
      create(false);
    } else if (op == "text") {
      create(true);
    } else if (op == "attr") {
      at(e.at(1)).attrs[e.at(2).get<std::string>()] = e.at(3).get<std::string>();
    } else if (op == "unattr") {
      at(e.at(1)).attrs.erase(e.at(2).get<std::string>());
    } else if (op == "prop") {
      // Booleans keep their type; every other value must be a JSON string, or the conversion
      // throws.
      PropValue v = e.at(3).is_boolean() ? PropValue(e.at(3).get<bool>())
                                         : PropValue(e.at(3).get<std::string>());
      at(e.at(1)).props[e.at(2).get<std::string>()] = v;
    } else if (op == "settext") {
      at(e.at(1)).text = e.at(2).get<std::string>();
    } else if (op == "html") {
      at(e.at(1)).html = e.at(2).get<std::string>();
    } else if (op == "append") {
      place(at(e.at(1)), at(e.at(2)), nullptr);
    } else if (op == "insert") {
      place(at(e.at(1)), at(e.at(2)), &at(e.at(3)));
    } else if (op == "replace") {
      DomNode& old = at(e.at(1));
      DomNode& fresh = at(e.at(2));
      if (!old.parent) throw std::runtime_error("replace of a detached node");
      // The new node goes in ahead of the old one, which then leaves, so it inherits the position:
      // [a, old, b] becomes [a, fresh, old, b] and then [a, fresh, b].
      place(*old.parent, fresh, &old);
      detach(old);
      nodes_[old.id] = nullptr;
    } else if (op == "remove") {
      DomNode& old = at(e.at(1));
      detach(old);
      // The slot is cleared last because it may hold the final reference to the node that old
      // refers to.
      nodes_[old.id] = nullptr;
    } else if (op == "listen") {
      at(e.at(1)).listening[e.at(2).get<std::string>()] = e.at(3).get<bool>();
    } else if (op == "unlisten") {
      at(e.at(1)).listening.erase(e.at(2).get<std::string>());
    } else if (op == "island") {
      at(e.at(1)).island = e.at(2).get<std::string>();
      at(e.at(1)).islandProps = e.at(3);
    } else if (op == "islandprops") {
      at(e.at(1)).islandProps = e.at(2);
    } else {
      throw std::runtime_error("unknown edit " + op);
    }
  }
}

// Node ids and the preventDefault flags are left out, and the maps iterate in name order, so two
// pages reached through different edits compare equal when their visible state matches.
std::string TestDom::serialize(const DomNode& n) {
  if (n.isText) return n.text;
  std::string out = "<" + n.tag;
  for (const auto& [name, value] : n.attrs) out += " " + name + "=\"" + value + "\"";
  for (const auto& [name, value] : n.props) out += " [" + name + "=" + show(value) + "]";
  for (const auto& [type, prevent] : n.listening) out += " @" + type;
  if (!n.island.empty()) out += " island=" + n.island + n.islandProps.dump();
  out += ">";
  out += n.html;
  for (const auto& c : n.children) out += serialize(*c);
  return out + "</" + n.tag + ">";
}

namespace {
std::string num(NodeId id) {
  return std::to_string(id);
}
// std::string has no + for a string_view in C++20, so the view is copied first.
std::string str(std::string_view s) {
  return std::string(s);
}
}  // namespace

void EditRecorder::createElement(NodeId id, std::string_view tag) {
  lines.push_back("element " + num(id) + " " + str(tag));
}
void EditRecorder::createText(NodeId id, std::string_view text) {
  lines.push_back("text " + num(id) + " " + str(text));
}
void EditRecorder::setAttribute(NodeId id, std::string_view name, std::string_view value) {
  lines.push_back("attr " + num(id) + " " + str(name) + "=" + str(value));
}
void EditRecorder::removeAttribute(NodeId id, std::string_view name) {
  lines.push_back("unattr " + num(id) + " " + str(name));
}
// Shares show() with the page rendering, so a boolean true on node 2 reads "prop 2 checked=true".
void EditRecorder::setProperty(NodeId id, std::string_view name, const PropValue& value) {
  lines.push_back("prop " + num(id) + " " + str(name) + "=" + show(value));
}
void EditRecorder::setText(NodeId id, std::string_view text) {
  lines.push_back("settext " + num(id) + " " + str(text));
}
void EditRecorder::setHtml(NodeId id, std::string_view html) {
  lines.push_back("html " + num(id) + " " + str(html));
}
void EditRecorder::append(NodeId parent, NodeId child) {
  lines.push_back("append " + num(parent) + " " + num(child));
}
void EditRecorder::insertBefore(NodeId parent, NodeId child, NodeId before) {
  lines.push_back("insert " + num(parent) + " " + num(child) + " before " + num(before));
}
void EditRecorder::replace(NodeId old, NodeId replacement) {
  lines.push_back("replace " + num(old) + " " + num(replacement));
}
void EditRecorder::remove(NodeId id) {
  lines.push_back("remove " + num(id));
}
// The flag adds a word only when set: "listen 4 submit prevent" against "listen 4 submit".
void EditRecorder::listen(NodeId id, std::string_view type, bool preventDefault) {
  lines.push_back("listen " + num(id) + " " + str(type) + (preventDefault ? " prevent" : ""));
}
void EditRecorder::unlisten(NodeId id, std::string_view type) {
  lines.push_back("unlisten " + num(id) + " " + str(type));
}
// dump() writes compact JSON with object keys sorted, so the line does not depend on the order in
// which the props were filled in.
void EditRecorder::mountIsland(NodeId id, std::string_view name, const nlohmann::json& props) {
  lines.push_back("island " + num(id) + " " + str(name) + " " + props.dump());
}
void EditRecorder::updateIsland(NodeId id, const nlohmann::json& props) {
  lines.push_back("islandprops " + num(id) + " " + props.dump());
}

}  // namespace kestrova::testing
