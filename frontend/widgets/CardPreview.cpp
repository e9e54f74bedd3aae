/*
 * Reduces a course description to card text: input without a '<' goes straight to the plain-text
 * preview, while anything else is sanitized into elements whose text is gathered depth first and
 * then previewed.
 */
#include "frontend/widgets/CardPreview.h"

#include <algorithm>
#include <array>

#include "frontend/format/HtmlSanitizer.h"
#include "frontend/format/Preview.h"

namespace kestrova {
namespace {

constexpr std::array kBlocks = {"p",  "div", "li", "br", "h1", "h2", "h3",  "h4", "h5",
                                "h6", "ul",  "ol", "tr", "td", "th", "pre", "hr", "blockquote"};

void appendText(const Element& e, std::string& out) {
  if (e.kind() == Element::Kind::Text) {
    out += e.content();
    return;
  }
  for (const auto& child : e.children()) appendText(child, out);
  // The blank follows the children, so "<p>One</p><p>Two</p>" gathers as "One Two " and not as
  // "OneTwo".
  if (std::find(kBlocks.begin(), kBlocks.end(), e.tag()) != kBlocks.end()) out += ' ';
}

}  // namespace

std::string cardPreview(std::string_view description) {
  if (description.find('<') == std::string_view::npos) return format::plainTextPreview(description);
  std::string text;
  for (const auto& e : format::sanitizeHtml(description)) appendText(e, text);
  return format::plainTextPreview(text);
}

}  // namespace kestrova
