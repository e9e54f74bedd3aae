/*
 * Looks through converted author text for content that could run or load something, either in an
 * HTML string parsed by Gumbo or in an element tree. Both walks use an explicit stack, so deep
 * nesting doesn't deepen the call stack, and both stop at the first problem and return it as a
 * message. They share one tag list and one attribute check, which reads an address's scheme as a
 * browser would, so the two forms are held to the same rules.
 */
#include "SafetyCheck.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace kestrova::format::testing {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 0x7F would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isActiveTag(std::string_view tag) {
  static const std::string_view active[] = {"script", "iframe", "frame", "object",  "embed",
                                            "applet", "style",  "link",  "meta",    "base",
                                            "form",   "svg",    "math",  "template"};
  return std::find(std::begin(active), std::end(active), lower(tag)) != std::end(active);
}

// The scheme a browser reads from an address (after dropping leading
// controls and blanks and every tab and line break), or empty.
std::string browserScheme(std::string_view address) {
  std::string cleaned;
  bool leading = true;
  for (unsigned char c : address) {
    if (leading && c <= 0x20) continue;
    leading = false;
    // Tabs and line breaks are dropped inside the address too: " java\tscript:x" is cleaned to
    // "javascript:x" and yields "javascript".
    if (c == '\t' || c == '\n' || c == '\r') continue;
    cleaned.push_back(static_cast<char>(c));
  }
  if (cleaned.empty() || !std::isalpha(static_cast<unsigned char>(cleaned[0]))) return "";
  for (std::size_t i = 1; i < cleaned.size(); ++i) {
    const unsigned char c = cleaned[i];
    if (c == ':') return lower(std::string_view(cleaned).substr(0, i));
    // A character that can't belong to a scheme before the first colon makes the address relative:
    // "a/b:c" stops at the slash and yields empty.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return "";
}

std::string checkAttribute(std::string_view tag, std::string_view name, std::string_view value) {
  const std::string n = lower(name);
  const std::string where = std::string(tag) + " " + n + "=\"" + std::string(value) + "\"";
  if (n.starts_with("on")) return "event attribute: " + where;
  if (n == "href" || n == "src" || n == "poster" || n == "cite" || n == "action" ||
      n == "formaction" || n == "srcset" || n == "background" || n == "xlink:href" || n == "data") {
    // The empty entry admits relative addresses, for which browserScheme returns empty.
    static const std::string_view allowed[] = {"",     "http",   "https", "irc",
                                               "ircs", "mailto", "xmpp"};
    const std::string scheme = browserScheme(value);
    if (std::find(std::begin(allowed), std::end(allowed), scheme) == std::end(allowed)) {
      return "address outside the allowed schemes: " + where;
    }
  }
  if (n == "style") {
    const std::string v = lower(value);
    // A backslash is refused outright because CSS escapes can spell a word the plain search would
    // miss: "\75rl(" means "url(".
    if (v.find("url") != std::string::npos || v.find("image") != std::string::npos ||
        v.find('\\') != std::string::npos || v.find("expression") != std::string::npos) {
      return "style that can load: " + where;
    }
  }
  return "";
}

struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

}  // namespace

std::string findUnsafeHtml(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  // Parses the text as the content of a div, the way it would be read when set inside one, not as
  // a whole document.
  options.fragment_context = GUMBO_TAG_DIV;
  const std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&options, html.data(), html.size()));
  std::vector<const GumboNode*> stack{output->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& e = node->v.element;
    const std::string tag =
        e.tag == GUMBO_TAG_UNKNOWN ? "unknown" : gumbo_normalized_tagname(e.tag);
    // The root is the parser's own wrapper, so its tag is exempt. Template nodes are refused by
    // type as well as by name.
    if (node != output->root && (isActiveTag(tag) || node->type == GUMBO_NODE_TEMPLATE)) {
      return "active element: " + tag;
    }
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      if (std::string problem = checkAttribute(tag, a->name, a->value); !problem.empty())
        return problem;
    }
    for (unsigned i = 0; i < e.children.length; ++i)
      stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
  }
  return "";
}

std::string findUnsafeElement(const Element& root) {
  std::vector<const Element*> stack{&root};
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    // These kinds are refused before their content is looked at, since the checks below apply to
    // plain tags.
    if (e->kind() == Element::Kind::Html || e->kind() == Element::Kind::Island ||
        e->kind() == Element::Kind::Component) {
      return "element kind that bypasses the allow-list";
    }
    if (e->kind() != Element::Kind::Tag) continue;
    if (isActiveTag(e->tag())) return "active element: " + e->tag();
    if (!e->listeners().empty()) return "listener on " + e->tag();
    for (const auto& [name, value] : e->attrs()) {
      if (std::string problem = checkAttribute(e->tag(), name, value); !problem.empty())
        return problem;
    }
    for (const Element& child : e->children()) stack.push_back(&child);
  }
  return "";
}

}  // namespace kestrova::format::testing
