/*
 * Rebuilds a style attribute from those of its declarations that pass two checks. The text is
 * split at semicolons and each piece at its first colon; the trimmed name is then looked up in a
 * fixed list and the trimmed value is scanned byte by byte. A piece that fails is dropped alone,
 * and the pieces after it are still read. The helpers work on views into the caller's text, and no
 * state is kept between calls.
 */
#include "frontend/format/StyleFilter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <string>

namespace kestrova::format {

namespace {

// The result is a view into the argument, so it lives no longer than that text does; a piece made
// only of blanks gives an empty view.
std::string_view trimAscii(std::string_view s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The cast matters because isalnum is undefined for negative values, which bytes from 0x80 up
// become where char is signed.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// What an author may style: text, colour, box and spacing. Nothing that
// takes an element out of the flow or stacks it over others (position,
// z-index, inset and its sides, transforms), so a lesson cannot lay anything
// over the program's own controls.
bool isSafeProperty(std::string_view name) {
  // Whole names are compared, so a longer form needs its own entry: "border-left" passes while
  // "border-left-color" is dropped. The search is linear and does not depend on the order of the
  // entries.
  static constexpr std::string_view allowed[] = {"background-color",
                                                 "border",
                                                 "border-bottom",
                                                 "border-collapse",
                                                 "border-color",
                                                 "border-left",
                                                 "border-radius",
                                                 "border-right",
                                                 "border-spacing",
                                                 "border-style",
                                                 "border-top",
                                                 "border-width",
                                                 "clear",
                                                 "color",
                                                 "display",
                                                 "float",
                                                 "font",
                                                 "font-family",
                                                 "font-size",
                                                 "font-style",
                                                 "font-variant",
                                                 "font-weight",
                                                 "height",
                                                 "letter-spacing",
                                                 "line-height",
                                                 "list-style-type",
                                                 "margin",
                                                 "margin-bottom",
                                                 "margin-left",
                                                 "margin-right",
                                                 "margin-top",
                                                 "max-height",
                                                 "max-width",
                                                 "min-height",
                                                 "min-width",
                                                 "opacity",
                                                 "overflow",
                                                 "padding",
                                                 "padding-bottom",
                                                 "padding-left",
                                                 "padding-right",
                                                 "padding-top",
                                                 "text-align",
                                                 "text-decoration",
                                                 "text-indent",
                                                 "text-transform",
                                                 "vertical-align",
                                                 "white-space",
                                                 "width",
                                                 "word-break",
                                                 "word-spacing",
                                                 "background",
                                                 "overflow-wrap"};
  // CSS property names ignore case, so "COLOR" has to match "color". Only this copy is lowered;
  // filterStyle writes the name as the author spelled it.
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(allowed), std::end(allowed), lower) != std::end(allowed);
}

// Works by refusal: a value passes unless a byte or a function name in it is turned down, so plain
// words, numbers, commas and bytes from 0x80 up go through unchanged.
bool isSafeValue(std::string_view value) {
  static constexpr std::array<std::string_view, 8> functions = {"rgb",  "rgba", "hsl", "hsla",
                                                                "calc", "min",  "max", "clamp"};
  // A declaration such as "color:" has nothing after the colon and is dropped here.
  if (value.empty()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 && c != '\t') return false;
    // Refusing the backslash means a function name cannot be spelled with CSS escapes, so the
    // comparison below sees it as written. Refusing quotes matters because filterStyle splits at
    // every semicolon without regard to strings. A colon here is a second one, since the first has
    // already been cut off.
    if (c == '\\' || c == '"' || c == '\'' || c == '@' || c == '<' || c == '>' || c == ':')
      return false;
    // Only a slash followed by a star is refused, so the slash in "12px/1.5 serif" stays usable.
    if (c == '/' && i + 1 < value.size() && value[i + 1] == '*') return false;
    if (c == '(') {
      // Walks back from the bracket over name characters: in "calc(100% - 2px)" the bracket is at
      // 4, start falls to 0 and the name is "calc". A bracket with no name before it gives an
      // empty name, which is not in the list, so "calc((1px + 2px) * 2)" is refused as a whole.
      std::size_t start = i;
      while (start > 0 && isNameChar(value[start - 1])) --start;
      std::string name(value.substr(start, i - start));
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      if (std::find(functions.begin(), functions.end(), name) == functions.end()) return false;
    }
  }
  return true;
}

}  // namespace

std::string filterStyle(std::string_view style) {
  std::string out;
  while (!style.empty()) {
    // With no semicolon left, find returns npos and min turns it into the rest of the text, so the
    // last declaration needs no closing mark.
    const std::size_t end = std::min(style.find(';'), style.size());
    const std::string_view declaration = style.substr(0, end);
    // The text is shortened before any continue below, which is what makes the loop end. The clamp
    // is needed when no semicolon follows: for "width:5px" end is 9 and end + 1 would pass the
    // size.
    style.remove_prefix(std::min(end + 1, style.size()));
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trimAscii(declaration.substr(0, colon));
    const std::string_view value = trimAscii(declaration.substr(colon + 1));
    if (!isSafeProperty(name) || !isSafeValue(value)) continue;
    if (!out.empty()) out += ' ';
    // Spacing is made uniform, so " color :red" comes out as "color: red;". Repeated properties
    // are all kept in their order, which leaves the choice between them to the CSS cascade.
    out.append(name).append(": ").append(value).append(";");
  }
  return out;
}

}  // namespace kestrova::format
