/*
 * Mounts components, diffs newly rendered elements against the nodes the page shows, and writes
 * the difference to an EditSink. drawAll starts the page or writes it again; in between, markDirty
 * collects components and drawChanged redraws them, parents first. Rendering goes through
 * drawComponent, which creates the component's drawn root or patches it, recursing into children.
 * byId_ and owners_ hold raw node pointers, which stay valid because nodes live behind unique_ptr
 * and only the pointers move. Events come back by page id through dispatch.
 */
#include "frontend/runtime/Tree.h"
#include "frontend/runtime/PureRender.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>
#include <typeinfo>

namespace kestrova {

// What the page was last told about one element, kept so that the next draw can be compared with
// it and recreate can write it again without rendering.
struct MountedNode {
  Element::Kind kind = Element::Kind::Empty;
  // 0 for components and lazy views (they are their drawn root) and for empty
  // slots, which hold their sibling's place with no page node.
  NodeId id = 0;
  std::string tag;
  std::string key;
  // The text of a Text node or the markup of an Html one.
  std::string content;
  std::vector<std::pair<std::string, std::string>> attrs;
  // Also takes in what the user entered (see dispatch), so it follows the page and not just the
  // last draw.
  std::vector<std::pair<std::string, PropValue>> props;
  std::vector<Listener> listeners;
  nlohmann::json islandProps;
  std::vector<std::unique_ptr<MountedNode>> children;  // a component, a lazy view: its drawn root
  // Null on the root, whose component is handed to the constructor ready made.
  std::shared_ptr<const ComponentSpec> spec;
  std::unique_ptr<Component> component;
  std::shared_ptr<const LazyView> lazy;
};

namespace {

// Components and lazy views have no page node of their own: they stand for
// the one node they draw.
bool standsForChild(Element::Kind kind) {
  return kind == Element::Kind::Component || kind == Element::Kind::Lazy;
}

// Whether the mounted node can be patched into the element; if not, a new node is made. A
// different key alone is enough to refuse, and a component keeps its instance as long as the
// spec's type is the same.
bool sameKind(const MountedNode& n, const Element& e) {
  if (n.kind != e.kind() || n.key != e.keyValue()) return false;
  switch (n.kind) {
    case Element::Kind::Tag:
    case Element::Kind::Html:
    case Element::Kind::Island:
      return n.tag == e.tag();
    case Element::Kind::Component:
      return n.spec && e.spec() && n.spec->type == e.spec()->type;
    default:
      return true;
  }
}

// Positions (into `seq`) of one longest strictly increasing subsequence,
// skipping entries below zero; the nodes at those positions need no move.
std::vector<bool> longestIncreasing(const std::vector<int>& seq) {
  // tails[k] ends the run of length k + 1 that has the smallest last value so far; prev links a
  // position to the one before it in its run. For seq {2, 0, 1}, the 0 replaces the 2 as the best
  // run of length one, the 1 extends it, and walking back keeps positions 1 and 2.
  std::vector<int> tails;  // positions into seq
  std::vector<int> prev(seq.size(), -1);
  for (int i = 0; i < static_cast<int>(seq.size()); ++i) {
    if (seq[i] < 0) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                               [&](int pos, int value) { return seq[pos] < value; });
    if (it != tails.begin()) prev[i] = *(it - 1);
    if (it == tails.end()) {
      tails.push_back(i);
    } else {
      *it = i;
    }
  }
  std::vector<bool> keep(seq.size(), false);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = prev[i]) keep[i] = true;
  return keep;
}

void logDrawError(const char* what, const char* error) {
  std::fprintf(stderr, "Error while drawing %s: %s\n", what, error);
}

#ifndef NDEBUG
// The name an unkeyed component or island is reported by when one draw
// destroys it and makes another of its type among the same siblings: its
// state and page nodes started over for nothing, usually because a sibling
// before it was added conditionally instead of as `cond ? x : nothing()`.
// Empty for anything else.
std::string remountName(const MountedNode& n) {
  if (!n.key.empty()) return {};
  if (n.kind == Element::Kind::Component) return readableName(n.spec->type);
  if (n.kind == Element::Kind::Island) return "island " + n.tag;
  return {};
}
#endif

}  // namespace

Tree::Tree(Page* page, std::unique_ptr<Component> root, std::function<void()> schedule)
    : page_(page), schedule_(std::move(schedule)), root_(std::make_unique<MountedNode>()) {
  // Nothing is rendered here; the first drawAll attaches and draws the root.
  root_->kind = Element::Kind::Component;
  root_->component = std::move(root);
  byId_.push_back(nullptr);  // id 0: the page's mount root
}

Tree::~Tree() {
  // A root that was never drawn was never attached either, so it gets no unmounted() call.
  if (mounted_) unmount(*root_);
}

// An id is an index into byId_. Released ids are used up before the table grows, and the first one
// handed out is 1.
NodeId Tree::allocate(MountedNode* node) {
  if (!free_.empty()) {
    NodeId id = free_.back();
    free_.pop_back();
    byId_[id] = node;
    return id;
  }
  byId_.push_back(node);
  return static_cast<NodeId>(byId_.size() - 1);
}

// Follows components and lazy views, however nested, down to the node they draw; they must have
// been drawn, since their first child is read. An empty slot gives 0, which callers take as
// nothing to place or remove.
NodeId Tree::pageId(const MountedNode& node) {
  const MountedNode* n = &node;
  while (standsForChild(n->kind)) n = n->children.front().get();
  return n->id;
}

void Tree::releaseIds() {
  free_.insert(free_.end(), quarantine_.begin(), quarantine_.end());
  quarantine_.clear();
}

void Tree::drawAll(EditSink& sink) {
  if (!mounted_) {
    // Attached before the draw, because drawComponent reads depth_ and markDirty ignores a
    // component without an owner.
    attachComponent(*root_, 0);
    mounted_ = true;
    drawComponent(*root_, sink);
  } else {
    // No component is rendered on this path; those marked dirty stay so until drawChanged.
    recreate(*root_, sink);
  }
  sink.append(0, pageId(*root_));
  runMountedHooks();
}

void Tree::drawChanged(EditSink& sink) {
  // A copy, since drawing erases from dirty_ and may add to it.
  std::vector<Component*> batch(dirty_.begin(), dirty_.end());
  // Parents go first, because drawing one often draws or unmounts its dirty children too. The
  // check in the loop then skips those, so they are not rendered twice.
  std::sort(batch.begin(), batch.end(),
            [](const Component* a, const Component* b) { return a->depth_ < b->depth_; });
  for (Component* c : batch) {
    // Drawn already as part of its parent, or unmounted by it.
    if (!dirty_.contains(c)) continue;
    auto owner = owners_.find(c);
    if (owner == owners_.end()) continue;
    drawComponent(*owner->second, sink);
  }
  runMountedHooks();
}

void Tree::markDirty(Component& component) {
  if (!owners_.contains(&component)) return;
  bool first = dirty_.empty();
  dirty_.insert(&component);
  if (first) schedule_();
}

// Runs once the draw's edits are written. Parents come before their children, as a component is
// attached before its first draw. One that was mounted and unmounted within the same draw has no
// owner any more and is skipped.
void Tree::runMountedHooks() {
  auto list = std::move(justMounted_);
  justMounted_.clear();
  for (Component* c : list) {
    if (owners_.contains(c)) c->mounted();
  }
}

void Tree::attachComponent(MountedNode& node, int depth) {
  Component& c = *node.component;
  c.page_ = page_;
  c.tree_ = this;
  c.depth_ = depth;
  owners_[&c] = &node;
  justMounted_.push_back(&c);
}

Element Tree::renderOf(Component& c) {
  // Fields read during render() report to this Reader, whose callback marks the component dirty.
  // The component holds it until the next render puts a new one in its place.
  c.reader_ = std::make_shared<Reader>([this, &c] { markDirty(c); });
  Element e;
  {
    ReadingScope reading(c.reader_.get());
    RenderingScope rendering(typeid(c));
    try {
      // If this throws, e stays empty and becomes an empty text below, so the rest of the tree is
      // still drawn.
      e = c.render();
    } catch (const std::exception& ex) {
      logDrawError(typeid(c).name(), ex.what());
    } catch (...) {
      logDrawError(typeid(c).name(), "unknown error");
    }
  }
  // Also clears the mark when the parent's draw caused this render, which lets drawChanged pass
  // over the component later in its batch.
  dirty_.erase(&c);
  // A component always stands for one page node.
  if (e.kind() == Element::Kind::Empty) e = text("");
  return e;
}

Element Tree::drawLazy(const LazyView& view) {
  // Drawn from its argument alone: field reads here subscribe nobody.
  ReadingScope unsubscribed(nullptr);
  Element e;
  try {
    e = view.draw();
  } catch (const std::exception& ex) {
    logDrawError("a lazy view", ex.what());
  } catch (...) {
    logDrawError("a lazy view", "unknown error");
  }
  if (e.kind() == Element::Kind::Empty) e = text("");
  return e;
}

void Tree::drawComponent(MountedNode& node, EditSink& sink) {
  Element e = renderOf(*node.component);
  // Depth counts nested components only: tags and lazy views pass it on unchanged, so a component
  // five tags below the root component still has depth 1.
  int depth = node.component->depth_ + 1;
  if (node.children.empty()) {
    node.children.push_back(create(std::move(e), sink, depth));
  } else {
    patchSlot(node.children.front(), std::move(e), sink, depth);
  }
}

// Builds the node and everything below it. The page nodes are written detached; the caller places
// the topmost one by its pageId.
std::unique_ptr<MountedNode> Tree::create(Element&& e, EditSink& sink, int depth) {
  auto node = std::make_unique<MountedNode>();
  MountedNode& n = *node;
  n.kind = e.kind();
  n.key = e.keyValue();
  if (n.kind == Element::Kind::Component) {
    n.spec = e.spec();
    n.component = n.spec->create();
    attachComponent(n, depth);
    drawComponent(n, sink);
    return node;
  }
  if (n.kind == Element::Kind::Lazy) {
    n.lazy = e.lazyView();
    n.children.push_back(create(drawLazy(*n.lazy), sink, depth));
    return node;
  }
  // The id stays 0, so the slot counts among its siblings but has nothing on the page.
  if (n.kind == Element::Kind::Empty) return node;
  n.id = allocate(&n);
  if (n.kind == Element::Kind::Text) {
    n.content = e.content();
    sink.createText(n.id, n.content);
    return node;
  }
  n.tag = e.tag();
  sink.createElement(n.id, n.kind == Element::Kind::Island ? "div" : n.tag);
  // The new node's stored lists are still empty, so this and patchListeners send everything the
  // element has.
  patchAttributes(n, e, sink);
  for (const auto& [name, value] : e.props()) sink.setProperty(n.id, name, value);
  n.props = e.props();
  patchListeners(n, e, sink);
  if (n.kind == Element::Kind::Html) {
    n.content = e.content();
    sink.setHtml(n.id, n.content);
  } else if (n.kind == Element::Kind::Island) {
    n.islandProps = e.islandProps();
    sink.mountIsland(n.id, n.tag, n.islandProps);
  } else {
    n.children.reserve(e.children().size());
    for (auto& child : e.children()) {
      n.children.push_back(create(std::move(child), sink, depth));
      if (NodeId id = pageId(*n.children.back())) sink.append(n.id, id);
    }
  }
  return node;
}

// Writes the mounted nodes again from what they store, under the same ids, so byId_ stays right
// and values remembered by dispatch come back as well.
void Tree::recreate(MountedNode& n, EditSink& sink) {
  if (standsForChild(n.kind)) {
    recreate(*n.children.front(), sink);
    return;
  }
  if (n.kind == Element::Kind::Empty) return;
  if (n.kind == Element::Kind::Text) {
    sink.createText(n.id, n.content);
    return;
  }
  sink.createElement(n.id, n.kind == Element::Kind::Island ? "div" : n.tag);
  for (const auto& [name, value] : n.attrs) sink.setAttribute(n.id, name, value);
  for (const auto& [name, value] : n.props) sink.setProperty(n.id, name, value);
  for (const auto& l : n.listeners) sink.listen(n.id, l.type, l.prevent);
  if (n.kind == Element::Kind::Html) sink.setHtml(n.id, n.content);
  if (n.kind == Element::Kind::Island) sink.mountIsland(n.id, n.tag, n.islandProps);
  for (auto& child : n.children) {
    recreate(*child, sink);
    if (NodeId id = pageId(*child)) sink.append(n.id, id);
  }
}

void Tree::patchSlot(std::unique_ptr<MountedNode>& slot, Element&& e, EditSink& sink, int depth) {
  if (sameKind(*slot, e)) {
    patch(*slot, std::move(e), sink, depth);
    return;
  }
  auto fresh = create(std::move(e), sink, depth);
  // The page swaps the nodes in place, so the parent needs no edit even when a component redraws
  // itself with a different root. This must come before the assignment below, which frees the old
  // node whose id is read here.
  sink.replace(pageId(*slot), pageId(*fresh));
  unmount(*slot);
  slot = std::move(fresh);
}

void Tree::patch(MountedNode& n, Element&& e, EditSink& sink, int depth) {
  switch (n.kind) {
    case Element::Kind::Component:
      n.spec = e.spec();
      // The instance and its state are kept; the new spec's update, if it has one, runs on it
      // before it renders again.
      if (n.spec->update) n.spec->update(*n.component);
      drawComponent(n, sink);
      return;
    case Element::Kind::Lazy:
      // An equal view skips the whole subtree; components inside it are still drawn when they are
      // marked dirty themselves.
      if (n.lazy->sameAs(*e.lazyView())) return;
      n.lazy = e.lazyView();
      patchSlot(n.children.front(), drawLazy(*n.lazy), sink, depth);
      return;
    case Element::Kind::Text:
      if (n.content != e.content()) {
        n.content = e.content();
        sink.setText(n.id, n.content);
      }
      return;
    case Element::Kind::Empty:
      return;
    default:
      break;
  }
  patchAttributes(n, e, sink);
  for (const auto& [name, value] : e.props()) {
    // Compared with the value the page holds. After the user types "ab", dispatch has stored "ab":
    // drawing "ab" sends nothing, while drawing "AB" sends an edit.
    auto it = std::find_if(n.props.begin(), n.props.end(),
                           [&](const auto& p) { return p.first == name; });
    if (it == n.props.end()) {
      n.props.emplace_back(name, value);
    } else if (it->second != value) {
      it->second = value;
    } else {
      continue;
    }
    sink.setProperty(n.id, name, value);
  }
  patchListeners(n, e, sink);
  if (n.kind == Element::Kind::Html) {
    if (n.content != e.content()) {
      n.content = e.content();
      sink.setHtml(n.id, n.content);
    }
  } else if (n.kind == Element::Kind::Island) {
    if (n.islandProps != e.islandProps()) {
      n.islandProps = e.islandProps();
      sink.updateIsland(n.id, n.islandProps);
    }
  } else {
    patchChildren(n, std::move(e.children()), sink, depth);
  }
}

void Tree::patchAttributes(MountedNode& n, const Element& e, EditSink& sink) {
  // Order counts here: the same attributes in another order go through both loops, which then find
  // nothing to send.
  if (n.attrs == e.attrs()) return;
  for (const auto& [name, value] : e.attrs()) {
    const std::string* old = nullptr;
    for (const auto& [oldName, oldValue] : n.attrs) {
      if (oldName == name) old = &oldValue;
    }
    if (!old || *old != value) sink.setAttribute(n.id, name, value);
  }
  for (const auto& [oldName, oldValue] : n.attrs) {
    if (!e.findAttr(oldName)) sink.removeAttribute(n.id, oldName);
  }
  n.attrs = e.attrs();
}

void Tree::patchListeners(MountedNode& n, Element& e, EditSink& sink) {
  const auto& next = e.listeners();
  for (const auto& l : next) {
    auto old = std::find_if(n.listeners.begin(), n.listeners.end(),
                            [&](const Listener& o) { return o.type == l.type; });
    // A type already listened to is sent again only when its prevent flag changed.
    if (old == n.listeners.end() || old->prevent != l.prevent) sink.listen(n.id, l.type, l.prevent);
  }
  for (const auto& old : n.listeners) {
    bool kept = std::any_of(next.begin(), next.end(),
                            [&](const Listener& l) { return l.type == old.type; });
    if (!kept) sink.unlisten(n.id, old.type);
  }
  // Handlers are new closures on every render; the page only knows the types.
  n.listeners = std::move(e.listeners());
}

// Patches the matching start, then the matching end, then the middle, where source[k] is the old
// index reused by new child start + k, or -1 if it must be created. For keyed children A B C drawn
// as C A B, neither end matches, source is {2, 0, 1}, A and B are kept, and the only placement is
// C inserted before A.
void Tree::patchChildren(MountedNode& parent, std::vector<Element>&& next, EditSink& sink,
                         int depth) {
  auto& old = parent.children;
  const int oldCount = static_cast<int>(old.size());
  const int newCount = static_cast<int>(next.size());
  // Unkeyed children are matched by position, keyed ones by key. Empty
  // children keep their slot, so a child that comes and goes never moves
  // the siblings after it to other positions.
  auto matches = [&](int i, int j) {
    return sameKind(*old[i], next[j]) && (!next[j].keyValue().empty() || i == j);
  };

  int start = 0;
  while (start < oldCount && start < newCount && matches(start, start)) {
    patch(*old[start], std::move(next[start]), sink, depth);
    ++start;
  }
  int oldEnd = oldCount, newEnd = newCount;
  while (oldEnd > start && newEnd > start && matches(oldEnd - 1, newEnd - 1)) {
    patch(*old[oldEnd - 1], std::move(next[newEnd - 1]), sink, depth);
    --oldEnd, --newEnd;
  }
  // Every child was patched where it stands, so the old vector is already in order.
  if (start == oldEnd && start == newEnd) return;

  // The middle: find each new child's old node, if any.
  std::unordered_map<std::string_view, int> byKey;
  for (int i = start; i < oldEnd; ++i) {
    // With equal keys the first old child is the one found; a second new child with that key then
    // sees it used and is created.
    if (!old[i]->key.empty()) byKey.emplace(old[i]->key, i);
  }
  std::vector<int> source(newEnd - start, -1);
  std::vector<bool> used(oldEnd - start, false);
  for (int j = start; j < newEnd; ++j) {
    int i = -1;
    if (!next[j].keyValue().empty()) {
      auto it = byKey.find(next[j].keyValue());
      if (it != byKey.end()) i = it->second;
    } else if (j < oldEnd && old[j]->key.empty()) {
      // An unkeyed child can only take over the unkeyed one at its own index.
      i = j;
    }
    // An old node with the right key but another tag or component type is not reused: it is
    // removed below and a new one is made.
    if (i >= 0 && !used[i - start] && sameKind(*old[i], next[j])) {
      source[j - start] = i;
      used[i - start] = true;
    }
  }
#ifndef NDEBUG
  std::unordered_set<std::string> dropped;
#endif
  for (int i = start; i < oldEnd; ++i) {
    if (used[i - start]) continue;
    // Removing the topmost page node is enough for the page; unmount then gives up the ids of the
    // whole subtree.
    if (NodeId id = pageId(*old[i])) sink.remove(id);
#ifndef NDEBUG
    if (auto name = remountName(*old[i]); !name.empty()) dropped.insert(std::move(name));
#endif
    unmount(*old[i]);
  }

  // New and moved children go before the nearest later sibling with a page
  // node: the first after the middle, then each placed one in turn.
  NodeId before = 0;
  // Passes over empty slots, whose id is 0. If none has a page node, before stays 0 and the last
  // placed child is appended.
  for (int i = oldEnd; i < oldCount && !before; ++i) before = pageId(*old[i]);
  const auto keep = longestIncreasing(source);
  std::vector<std::unique_ptr<MountedNode>> middle(newEnd - start);
  // Goes from right to left, so the sibling that a child is inserted before is already in its
  // final place.
  for (int j = newEnd - 1; j >= start; --j) {
    const int k = j - start;
    bool place = true;
    if (source[k] >= 0) {
      middle[k] = std::move(old[source[k]]);
      patch(*middle[k], std::move(next[j]), sink, depth);
      place = !keep[k];
    } else {
      middle[k] = create(std::move(next[j]), sink, depth);
#ifndef NDEBUG
      if (!dropped.empty()) {
        // An empty name is never put in dropped, so keyed children and plain tags are not
        // reported.
        if (auto name = remountName(*middle[k]); dropped.contains(name)) {
          std::fprintf(stderr,
                       "REMOUNT: %s (made again among the same siblings in one draw; keep its "
                       "slot with nothing() or give it a key)\n",
                       name.c_str());
        }
      }
#endif
    }
    // Read after the patch, which may have given a component a different page node.
    const NodeId id = pageId(*middle[k]);
    if (!id) continue;
    if (place) {
      if (before) {
        sink.insertBefore(parent.id, id, before);
      } else {
        sink.append(parent.id, id);
      }
    }
    before = id;
  }

  // The middle of old now holds only moved-out pointers and unmounted nodes; the final assignment
  // frees those nodes.
  std::vector<std::unique_ptr<MountedNode>> children;
  children.reserve(start + middle.size() + (oldCount - oldEnd));
  for (int i = 0; i < start; ++i) children.push_back(std::move(old[i]));
  for (auto& m : middle) children.push_back(std::move(m));
  for (int i = oldEnd; i < oldCount; ++i) children.push_back(std::move(old[i]));
  old = std::move(children);
}

// Takes a subtree out of the tables without writing edits; telling the page is up to the caller. A
// component hears unmounted() before the components inside it do.
void Tree::unmount(MountedNode& n) {
  if (n.kind == Element::Kind::Component) {
    Component& c = *n.component;
    c.unmounted();
    owners_.erase(&c);
    // Comes after unmounted(), which may have changed a field and marked the component again.
    dirty_.erase(&c);
    c.dropWork();
  } else if (n.id != 0) {
    // The null entry turns late events for this id into UnknownNode; the id itself is not reused
    // before releaseIds.
    byId_[n.id] = nullptr;
    quarantine_.push_back(n.id);
  }
  for (auto& child : n.children) unmount(*child);
}

Tree::Dispatch Tree::dispatch(NodeId id, const Event& event) {
  if (id == 0 || id >= byId_.size() || !byId_[id]) return Dispatch::UnknownNode;
  MountedNode& n = *byId_[id];
  // The page already shows what the user entered, so it is recorded even when the node has no
  // handler for the event.
  if (event.type == "input" || event.type == "change") {
    auto remember = [&](std::string_view name, PropValue value) {
      for (auto& [prop, old] : n.props) {
        if (prop == name) {
          old = std::move(value);
          return;
        }
      }
      n.props.emplace_back(std::string(name), std::move(value));
    };
    remember("value", event.value);
    for (const auto& [prop, value] : n.props) {
      if (prop == "checked") {
        // The prop is known to exist here, so remember assigns in place and does not grow the
        // vector this loop is walking.
        remember("checked", event.checked);
        break;
      }
    }
  }
  for (const auto& l : n.listeners) {
    if (l.type != event.type) continue;
    Listener listener = l;  // the handler may lead to this node's removal
    listener(event);
    // Only the first listener of the type runs, and n is not touched after it, as the node may be
    // gone by then.
    return Dispatch::Handled;
  }
  return Dispatch::NoHandler;
}

}  // namespace kestrova
