#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/runtime/Component.h"
#include "frontend/runtime/EditSink.h"
#include "frontend/runtime/Element.h"

namespace kestrova {

struct MountedNode;

// The mounted tree of one page: what the page currently shows, the
// components that drew it and the handlers of its nodes. Drawing a component
// again diffs its new element tree against the mounted one and writes the
// difference as edits. Keyed children are matched by key and moved, never
// redrawn; unkeyed ones by their slot, which an empty child (nothing()) keeps
// too, so what comes and goes before a child never makes it start over.
class Tree {
 public:
  enum class Dispatch { Handled, UnknownNode, NoHandler };

  // `schedule` is called whenever a component needs drawing and none is pending.
  Tree(Page* page, std::unique_ptr<Component> root, std::function<void()> schedule);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Writes the whole tree for an empty page: mounts the root on first use,
  // otherwise recreates the mounted nodes under their ids.
  void drawAll(EditSink& sink);
  // Draws the components whose fields changed since their last render.
  void drawChanged(EditSink& sink);
  bool hasChanges() const { return !dirty_.empty(); }

  // Ids freed by the last batches become reusable once the page has applied
  // them, so an event still in flight never reaches a newer node.
  void releaseIds();

  // Runs the handler of node `id` for the event. Values the user typed are
  // remembered as the node's current value, so drawing that same value again
  // sends no edit and the caret stays where it is.
  Dispatch dispatch(NodeId id, const Event& event);

  void markDirty(Component& component);

 private:
  std::unique_ptr<MountedNode> create(Element&& e, EditSink& sink, int depth);
  void patch(MountedNode& node, Element&& e, EditSink& sink, int depth);
  void patchSlot(std::unique_ptr<MountedNode>& slot, Element&& e, EditSink& sink, int depth);
  void patchChildren(MountedNode& parent, std::vector<Element>&& next, EditSink& sink, int depth);
  void patchAttributes(MountedNode& node, const Element& e, EditSink& sink);
  void patchListeners(MountedNode& node, Element& e, EditSink& sink);
  void drawComponent(MountedNode& node, EditSink& sink);
  Element renderOf(Component& component);
  static Element drawLazy(const LazyView& view);
  void attachComponent(MountedNode& node, int depth);
  void recreate(MountedNode& node, EditSink& sink);
  void unmount(MountedNode& node);
  void runMountedHooks();
  NodeId allocate(MountedNode* node);
  static NodeId pageId(const MountedNode& node);

  Page* page_;
  std::function<void()> schedule_;
  std::unique_ptr<MountedNode> root_;
  bool mounted_ = false;
  std::vector<MountedNode*> byId_;
  std::vector<NodeId> free_;
  std::vector<NodeId> quarantine_;
  std::unordered_set<Component*> dirty_;
  std::unordered_map<Component*, MountedNode*> owners_;
  std::vector<Component*> justMounted_;
};

}  // namespace kestrova
