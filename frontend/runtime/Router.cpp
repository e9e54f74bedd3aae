/*
 * Keeps the history as a list of entries with a current position, and mirrors it to the page
 * through "history" notices. Moves made here change the list first and then tell the page; moves
 * made by the page arrive through popState(). Both end in changed(), which raises the revision and
 * calls the listeners.
 */
#include "frontend/runtime/Router.h"

#include "frontend/runtime/Ui.h"

namespace kestrova {

Router::Router(Ui& ui) : ui_(ui), entries_{HistoryEntry{"/", nullptr}} {}

const HistoryEntry& Router::current() const {
  revision_.get();
  return entries_[position_];
}

void Router::navigate(std::string path, nlohmann::json state, bool replace) {
  HistoryEntry entry{std::move(path), std::move(state)};
  if (replace) {
    entries_[position_] = std::move(entry);
    tell("replace");
  } else {
    // Pushing drops the forward entries: at position 1 of 4, two are cut and the new one lands at
    // index 2.
    entries_.resize(position_ + 1);
    entries_.push_back(std::move(entry));
    ++position_;
    tell("push");
  }
  changed();
}

void Router::back() {
  if (position_ == 0) return;
  --position_;
  // The page's popstate that follows names this same position and is a no-op.
  ui_.notify("history", {{"op", "back"}});
  changed();
}

void Router::restore(const std::string& path, std::optional<std::size_t> index) {
  // The index counts only if the path there matches too, since the page may carry an index from
  // another history.
  if (index && *index < entries_.size() && entries_[*index].path == path) {
    position_ = *index;
  } else {
    // A fresh page (or one whose history we do not know) starts a history here.
    entries_.assign(1, HistoryEntry{path, nullptr});
    position_ = 0;
  }
  tell("replace");
  changed();
}

void Router::popState(const std::string& path, std::optional<std::size_t> index) {
  if (index && *index < entries_.size() && entries_[*index].path == path) {
    if (*index == position_) return;
    position_ = *index;
  } else {
    // An unknown place overwrites the current entry, and the page is told the index it now has.
    entries_[position_] = HistoryEntry{path, nullptr};
    tell("replace");
  }
  changed();
}

void Router::tell(const char* op) {
  ui_.notify("history", {{"op", op}, {"path", entries_[position_].path}, {"index", position_}});
}

void Router::changed() {
  revision_.set(revision_.peek() + 1);
  // Iterating over a copy lets a listener add or remove listeners during the round.
  auto listeners = listeners_;
  for (auto& [id, fn] : listeners) fn(entries_[position_]);
}

Router::ListenerId Router::listen(std::function<void(const HistoryEntry&)> fn) {
  listeners_.emplace(nextListener_, std::move(fn));
  return nextListener_++;
}

void Router::unlisten(ListenerId id) {
  listeners_.erase(id);
}

}  // namespace kestrova
