#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrova {

// One user event as the page reports it, reduced to plain fields. Which
// fields are filled depends on the type (see PROTOCOL.md, Events).
struct Event {
  std::string type;
  std::string value;     // input, change
  bool checked = false;  // change of a checkbox or radio button
  std::string key;       // keydown, keyup
  bool shift = false, ctrl = false, alt = false, meta = false;
  double x = 0, y = 0;  // pointer events, client pixels
  int button = 0;
  std::string pointer;       // "mouse", "touch" or "pen"
  double top = 0, left = 0;  // scroll offsets
  nlohmann::json detail;     // what an island emitted
  nlohmann::json files;      // change of a file field: [{handle, name, type, size}]

  // Reads the fields of a page "event" message; unknown members are ignored.
  static Event fromMessage(const nlohmann::json& message);
};

}  // namespace kestrova
