#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "frontend/runtime/Field.h"

namespace kestrova {

class Ui;

// One place in the navigation history: a path and the parameter record the
// screen that navigated there handed over (null when none).
struct HistoryEntry {
  std::string path;
  nlohmann::json state;
  bool operator==(const HistoryEntry&) const = default;
};

// The front end's navigation history. Screens read current() while they
// render and are drawn again when it changes. The page's address bar and
// browser history follow it through "history" calls, and the browser's own
// back and forward come back through popState(). Route tables are data kept
// elsewhere; the router knows only paths.
class Router {
 public:
  using ListenerId = std::uint64_t;

  explicit Router(Ui& ui);

  // The current entry; reading it while rendering subscribes the component.
  const HistoryEntry& current() const;
  std::size_t position() const { return position_; }
  std::size_t size() const { return entries_.size(); }

  // Adds an entry after the current one (dropping any forward entries), or
  // with `replace` takes the current entry's place.
  void navigate(std::string path, nlohmann::json state = nullptr, bool replace = false);
  // Returns to the previous entry; at the first entry nothing happens.
  void back();

  // The page became ready at `path`; `index` is the position its current
  // entry was stored with, if any (a reload keeps the history it had).
  void restore(const std::string& path, std::optional<std::size_t> index);
  // The user moved through the browser's history.
  void popState(const std::string& path, std::optional<std::size_t> index);

  // Called after every change of the current entry.
  ListenerId listen(std::function<void(const HistoryEntry&)> fn);
  void unlisten(ListenerId id);

 private:
  void changed();
  void tell(const char* op);

  Ui& ui_;
  std::vector<HistoryEntry> entries_;
  std::size_t position_ = 0;
  Field<std::uint64_t> revision_{0};
  std::map<ListenerId, std::function<void(const HistoryEntry&)>> listeners_;
  ListenerId nextListener_ = 1;
};

}  // namespace kestrova
