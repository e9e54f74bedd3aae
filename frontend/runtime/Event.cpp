/*
 * Copies a JSON message into an Event, taking a plain member only when it is present with the
 * matching JSON kind, so a missing or mistyped one keeps its default.
 */
#include "frontend/runtime/Event.h"

namespace kestrova {

namespace {

template <class T>
void read(const nlohmann::json& m, const char* name, T& out) {
  auto it = m.find(name);
  if (it == m.end()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) out = it->get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->get<bool>();
  } else {
    // Integer fields drop any fraction: a button of 1.7 becomes 1.
    if (it->is_number()) out = it->get<T>();
  }
}

}  // namespace

Event Event::fromMessage(const nlohmann::json& m) {
  Event e;
  read(m, "type", e.type);
  read(m, "value", e.value);
  read(m, "checked", e.checked);
  read(m, "key", e.key);
  read(m, "shift", e.shift);
  read(m, "ctrl", e.ctrl);
  read(m, "alt", e.alt);
  read(m, "meta", e.meta);
  read(m, "x", e.x);
  read(m, "y", e.y);
  read(m, "button", e.button);
  read(m, "pointer", e.pointer);
  read(m, "top", e.top);
  read(m, "left", e.left);
  if (auto it = m.find("detail"); it != m.end()) e.detail = *it;
  // Any other kind leaves files null, whereas detail above accepts whatever JSON value came.
  if (auto it = m.find("files"); it != m.end() && it->is_array()) e.files = *it;
  return e;
}

}  // namespace kestrova
