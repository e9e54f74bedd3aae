#pragma once

#include <string>

#include "frontend/runtime/Element.h"

namespace kestrova::format::testing {

// An element tree written as compact markup (tags, attributes in order,
// text), so tests can compare whole trees with one expected line.
inline void writeMarkup(const Element& e, std::string& out) {
  switch (e.kind()) {
    case Element::Kind::Text:
      out += e.content();
      return;
    case Element::Kind::Tag:
      out += "<" + e.tag();
      for (const auto& [name, value] : e.attrs()) out += " " + name + "=\"" + value + "\"";
      out += ">";
      for (const Element& child : e.children()) writeMarkup(child, out);
      out += "</" + e.tag() + ">";
      return;
    default:
      out += "<?>";
  }
}

inline std::string markupOfChildren(const Element& e) {
  std::string out;
  for (const Element& child : e.children()) writeMarkup(child, out);
  return out;
}

}  // namespace kestrova::format::testing
