/*
 * Parses author HTML into a Gumbo tree and rebuilds a separate list of page elements from it, so a
 * tag or attribute reaches the page only by being copied on purpose. sanitizeHtml() starts the
 * walk, and appendChildren() and appendNode() call each other down the tree. A node becomes text,
 * vanishes with its content, gives way to its children or is rebuilt by buildElement(). The test
 * for dropping runs before the look-up in the allow-list, so it wins for a tag that stands in
 * both. At the depth limit flattenText() takes over and keeps the words alone.
 */
#include "frontend/format/HtmlSanitizer.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <string>

#include "frontend/format/AddressRule.h"
#include "frontend/format/StyleFilter.h"

namespace kestrova::format {

namespace {

// Deep enough for any real lesson text; bounds the recursion of this walk
// and of everything that later walks the element tree.
constexpr int kMaxDepth = 48;

// The attribute names are not owned: the arrays behind the lists last as long as the table only
// because its entries are initialised in place. An entry built inside a function and returned
// would refer to storage that is gone.
struct AllowedElement {
  GumboTag tag;
  std::initializer_list<std::string_view> attributes;
};

// Attributes every kept element may carry besides its own.
constexpr std::string_view kGlobalAttributes[] = {"title", "lang", "dir", "style"};

// Attributes whose value is an address.
constexpr std::string_view kAddressAttributes[] = {"href", "src", "poster", "cite"};

// A tag found neither here nor in kDropped loses its markup but keeps its content. An attribute
// added here passes with its value unchanged unless it is also named in kAddressAttributes, so a
// new one that holds an address must go into both lists.
const AllowedElement kAllowed[] = {
    {GUMBO_TAG_A, {"href"}},
    {GUMBO_TAG_ABBR, {}},
    {GUMBO_TAG_B, {}},
    {GUMBO_TAG_BDI, {}},
    {GUMBO_TAG_BDO, {}},
    {GUMBO_TAG_BLOCKQUOTE, {"cite"}},
    {GUMBO_TAG_BR, {}},
    {GUMBO_TAG_CAPTION, {}},
    {GUMBO_TAG_CITE, {}},
    {GUMBO_TAG_CODE, {}},
    {GUMBO_TAG_COL, {"span"}},
    {GUMBO_TAG_COLGROUP, {"span"}},
    {GUMBO_TAG_DD, {}},
    {GUMBO_TAG_DEL, {"cite", "datetime"}},
    {GUMBO_TAG_DETAILS, {"open"}},
    {GUMBO_TAG_DFN, {}},
    {GUMBO_TAG_DIV, {}},
    {GUMBO_TAG_DL, {}},
    {GUMBO_TAG_DT, {}},
    {GUMBO_TAG_EM, {}},
    {GUMBO_TAG_FIGCAPTION, {}},
    {GUMBO_TAG_FIGURE, {}},
    {GUMBO_TAG_H1, {}},
    {GUMBO_TAG_H2, {}},
    {GUMBO_TAG_H3, {}},
    {GUMBO_TAG_H4, {}},
    {GUMBO_TAG_H5, {}},
    {GUMBO_TAG_H6, {}},
    {GUMBO_TAG_HR, {}},
    {GUMBO_TAG_I, {}},
    {GUMBO_TAG_IMG, {"src", "alt", "width", "height"}},
    {GUMBO_TAG_INS, {"cite", "datetime"}},
    {GUMBO_TAG_KBD, {}},
    {GUMBO_TAG_LI, {"value"}},
    {GUMBO_TAG_MARK, {}},
    {GUMBO_TAG_OL, {"start", "reversed", "type"}},
    {GUMBO_TAG_P, {}},
    {GUMBO_TAG_PRE, {}},
    {GUMBO_TAG_Q, {"cite"}},
    {GUMBO_TAG_RP, {}},
    {GUMBO_TAG_RT, {}},
    {GUMBO_TAG_RUBY, {}},
    {GUMBO_TAG_S, {}},
    {GUMBO_TAG_SAMP, {}},
    {GUMBO_TAG_SMALL, {}},
    {GUMBO_TAG_SPAN, {}},
    {GUMBO_TAG_STRIKE, {}},
    {GUMBO_TAG_STRONG, {}},
    {GUMBO_TAG_SUB, {}},
    {GUMBO_TAG_SUMMARY, {}},
    {GUMBO_TAG_SUP, {}},
    {GUMBO_TAG_TABLE, {}},
    {GUMBO_TAG_TBODY, {}},
    {GUMBO_TAG_TD, {"colspan", "rowspan", "align"}},
    {GUMBO_TAG_TFOOT, {}},
    {GUMBO_TAG_TH, {"colspan", "rowspan", "align", "scope"}},
    {GUMBO_TAG_THEAD, {}},
    {GUMBO_TAG_TIME, {"datetime"}},
    {GUMBO_TAG_TR, {}},
    {GUMBO_TAG_TT, {}},
    {GUMBO_TAG_U, {}},
    {GUMBO_TAG_UL, {}},
    {GUMBO_TAG_VAR, {}},
    {GUMBO_TAG_WBR, {}},
    {GUMBO_TAG_VIDEO,
     {"src", "poster", "controls", "width", "height", "loop", "muted", "playsinline"}},
    {GUMBO_TAG_AUDIO, {"src", "controls", "loop", "muted"}},
    {GUMBO_TAG_SOURCE, {"src", "type"}},
};

// Elements dropped together with their content: what runs, loads or embeds
// active content, what takes input, and what is never visible text.
constexpr GumboTag kDropped[] = {
    GUMBO_TAG_SCRIPT,   GUMBO_TAG_STYLE,    GUMBO_TAG_TEMPLATE, GUMBO_TAG_IFRAME,
    GUMBO_TAG_FRAME,    GUMBO_TAG_FRAMESET, GUMBO_TAG_OBJECT,   GUMBO_TAG_EMBED,
    GUMBO_TAG_APPLET,   GUMBO_TAG_PARAM,    GUMBO_TAG_NOSCRIPT, GUMBO_TAG_NOEMBED,
    GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_SELECT,   GUMBO_TAG_OPTION,
    GUMBO_TAG_OPTGROUP, GUMBO_TAG_DATALIST, GUMBO_TAG_INPUT,    GUMBO_TAG_BUTTON,
    GUMBO_TAG_KEYGEN,   GUMBO_TAG_TITLE,    GUMBO_TAG_HEAD,     GUMBO_TAG_META,
    GUMBO_TAG_LINK,     GUMBO_TAG_BASE,     GUMBO_TAG_SVG,      GUMBO_TAG_MATH,
    GUMBO_TAG_CANVAS,   GUMBO_TAG_TRACK,    GUMBO_TAG_MENUITEM,
};

// Null means "not listed", which appendNode() takes as the order to unwrap the element, not to
// drop it.
const AllowedElement* findAllowed(GumboTag tag) {
  const auto it = std::find_if(std::begin(kAllowed), std::end(kAllowed),
                               [tag](const AllowedElement& a) { return a.tag == tag; });
  return it == std::end(kAllowed) ? nullptr : &*it;
}

// Template nodes have a node type of their own, so they must be caught before the element test,
// which would let them through as not dropped. The namespace test removes SVG and MathML
// descendants whatever their tag. Text nodes give false.
bool isDropped(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEMPLATE || node->type == GUMBO_NODE_COMMENT) return true;
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  const GumboElement& e = node->v.element;
  if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return true;
  return std::find(std::begin(kDropped), std::end(kDropped), e.tag) != std::end(kDropped);
}

// White space counts as text, so the blank between two inline elements survives: "<b>a</b>
// <i>b</i>" keeps its words apart.
bool isText(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// The visible text of a subtree, gathered without recursion.
std::string flattenText(const GumboNode* root) {
  std::string out;
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (isText(node)) {
      out += node->v.text.text;
    } else if (node->type == GUMBO_NODE_ELEMENT && !isDropped(node)) {
      const GumboVector& children = node->v.element.children;
      // Pushed last to first, so the first child is popped first and the text comes out in
      // document order: for "a<b>c</b>d" the pieces are taken as a, c, d.
      for (unsigned i = children.length; i > 0; --i) {
        stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
      }
    }
  }
  return out;
}

// Copies the listed attributes only. The comparison is exact and relies on the parser having put
// attribute names in lower case.
Element buildElement(const GumboElement& source, const AllowedElement& allowed) {
  Element element = el(gumbo_normalized_tagname(source.tag));
  for (unsigned i = 0; i < source.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(source.attributes.data[i]);
    const std::string_view name = attribute->name;
    const std::string_view value = attribute->value;
    const bool listed = contains(kGlobalAttributes, name) ||
                        std::find(allowed.attributes.begin(), allowed.attributes.end(), name) !=
                            allowed.attributes.end();
    if (!listed) continue;
    if (name == "style") {
      // A style with nothing left after filtering is omitted altogether, whereas an address
      // attribute below is set to whatever the filter returns.
      if (std::string style = filterStyle(value); !style.empty())
        element.attr("style", std::move(style));
    } else if (contains(kAddressAttributes, name)) {
      element.attr(std::string(name), std::string(filterAddress(value)));
    } else {
      element.attr(std::string(name), std::string(value));
    }
  }
  // "target" and "rel" are not in the allow-list, so the author's own values were skipped above
  // and these are the only ones a link can carry.
  if (source.tag == GUMBO_TAG_A) {
    element.attr("target", "_blank");
    element.attr("rel", "noopener noreferrer");
  }
  return element;
}

// Declared ahead because appendNode() and appendChildren() call each other.
void appendNode(const GumboNode* node, std::vector<Element>& out, int depth);

void appendChildren(const GumboVector& children, std::vector<Element>& out, int depth) {
  for (unsigned i = 0; i < children.length; ++i) {
    appendNode(static_cast<const GumboNode*>(children.data[i]), out, depth);
  }
}

// Adds whatever one node contributes to `out`: nothing, one element or text, or several items when
// an element is unwrapped.
void appendNode(const GumboNode* node, std::vector<Element>& out, int depth) {
  if (isText(node)) {
    out.push_back(text(node->v.text.text));
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT || isDropped(node)) return;
  // Top-level nodes have depth 0, so elements at depths 0 to 47 are handled normally and one at
  // depth 48 is flattened. An element without text there, such as a picture, leaves nothing.
  if (depth >= kMaxDepth) {
    if (std::string flat = flattenText(node); !flat.empty()) out.push_back(text(std::move(flat)));
    return;
  }
  const GumboElement& source = node->v.element;
  const AllowedElement* allowed = findAllowed(source.tag);
  if (!allowed) {
    // Unwrapping still adds to the depth, although it draws no element: otherwise a long chain of
    // unlisted tags would recurse without limit.
    appendChildren(source.children, out, depth + 1);
    return;
  }
  Element element = buildElement(source, *allowed);
  std::vector<Element> children;
  appendChildren(source.children, children, depth + 1);
  element.add(std::move(children));
  out.push_back(std::move(element));
}

// Destroying with the default options matches the parse, whose options are a copy of the defaults
// with the allocator functions untouched.
struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

}  // namespace

std::vector<Element> sanitizeHtml(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  // Parses the text as the content of a `div`, not as a whole document; the fragment's nodes then
  // hang directly under the root, which itself is not drawn.
  options.fragment_context = GUMBO_TAG_DIV;
  // Parse errors are not recorded; malformed markup is still repaired into a tree.
  options.max_errors = 0;
  const std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&options, html.data(), html.size()));
  std::vector<Element> out;
  if (output && output->root) appendChildren(output->root->v.element.children, out, 0);
  return out;
}

}  // namespace kestrova::format
