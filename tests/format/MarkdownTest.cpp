/*
 * Checks the Element tree renderMarkdown builds, written back to markup by a test helper so that
 * it can be compared as text. The table covers ordinary Markdown and raw HTML mixed into it, with
 * what the filter keeps, blanks or removes. The second test feeds in extreme nesting and looks at
 * the depth of the tree as well as its content.
 */
#include "frontend/format/Markdown.h"

#include <gtest/gtest.h>

#include "Markup.h"
#include "SafetyCheck.h"

namespace kestrova::format {
namespace {

using testing::findUnsafeElement;
using testing::markupOfChildren;

// Follows the href and title of the links in the table, so a change to these attributes is made
// here once.
constexpr const char* kLink = " target=\"_blank\" rel=\"noopener noreferrer\"";

struct MarkdownCase {
  const char* name;
  std::string markdown;
  // A std::string, since the link rows are joined with kLink at run time.
  std::string markup;
};

TEST(Markdown, DrawsCommonMarkAndTheHtmlWrittenIntoIt) {
  // Removal comes in degrees: script goes with its content, custom-note leaves its content behind,
  // and a refused address becomes an empty src or href. Styles are filtered one declaration at a
  // time and rewritten, so font-weight:bold comes back as "font-weight: bold;" while position and
  // even the capitalised Top disappear.
  const MarkdownCase cases[] = {
      {"heading", "# Title", "<h1>Title</h1>\n"},
      {"inline", "**b** *i* `c` ~~s~~",
       "<p><strong>b</strong> <em>i</em> <code>c</code> <del>s</del></p>\n"},
      {"link", "[docs](https://x.test/a \"Docs\")",
       std::string("<p><a href=\"https://x.test/a\" title=\"Docs\"") + kLink + ">docs</a></p>\n"},
      {"relative link", "[next](/chapter?id=2)",
       std::string("<p><a href=\"/chapter?id=2\"") + kLink + ">next</a></p>\n"},
      {"refused link scheme", "[x](javascript:alert(1))",
       std::string("<p><a href=\"\"") + kLink + ">x</a></p>\n"},
      {"refused picture scheme", "![chart](data:image/png;base64,AAAA)",
       "<p><img src=\"\" alt=\"chart\"></img></p>\n"},
      {"picture", "![chart](https://x.test/c.png)",
       "<p><img src=\"https://x.test/c.png\" alt=\"chart\"></img></p>\n"},
      {"list", "- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"table", "| a | b |\n|:--|--:|\n| 1 | 2 |",
       "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th "
       "align=\"right\">b</th>\n</tr>\n</thead>\n"
       "<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td "
       "align=\"right\">2</td>\n</tr>\n</tbody>\n</table>\n"},
      {"html block", "<details><summary>More</summary>\n\nHidden *text*\n\n</details>",
       "<details><summary>More</summary>\n<p>Hidden <em>text</em></p>\n</details>\n"},
      {"inline html", "H<sub>2</sub>O and <kbd>Ctrl</kbd>",
       "<p>H<sub>2</sub>O and <kbd>Ctrl</kbd></p>\n"},
      {"safe style stays", "<span style=\"color: red; font-weight:bold\">r</span>",
       "<p><span style=\"color: red; font-weight: bold;\">r</span></p>\n"},
      {"loading style goes", "<span style=\"color: rgb(1,2,3); background: url(x.png)\">r</span>",
       "<p><span style=\"color: rgb(1,2,3);\">r</span></p>\n"},
      {"positioning goes",
       "<div style=\"position: fixed; inset: 0; z-index: 99999; Top: 0; transform: scale(9); "
       "background-color: white; width: 100%\">cover</div>",
       "<div style=\"background-color: white; width: 100%;\">cover</div>\n"},
      {"script goes with its content", "<script>alert(1)</script>", "\n"},
      {"event attribute goes", "<img src=\"x.png\" onerror=\"alert(1)\">",
       "<img src=\"x.png\"></img>\n"},
      {"unknown element gives its content", "<custom-note>inner</custom-note>", "<p>inner</p>\n"},
      {"frame goes", "<iframe src=\"https://x.test\"></iframe>", "\n"},
      {"class and id go", "<div class=\"modal\" id=\"root\">x</div>", "<div>x</div>\n"},
  };
  for (const auto& c : cases) {
    const Element root = renderMarkdown(c.markdown);
    EXPECT_EQ(root.tag(), "div") << c.name;
    // The wrapping div is checked above and left out here, so the expected markup holds only its
    // content.
    EXPECT_EQ(markupOfChildren(root), c.markup) << c.name;
  }
}

// Counts the element itself, so one without children has depth 1 and the root is part of the
// total.
int depthOf(const Element& e) {
  int deepest = 0;
  for (const Element& child : e.children()) deepest = std::max(deepest, depthOf(child));
  return deepest + 1;
}

TEST(Markdown, DrawsVeryDeepNestingAsText) {
  std::string markdown;
  // The spans are never closed, so each one nests inside the one before it.
  for (int i = 0; i < 5000; ++i) markdown += "<span>";
  markdown += "deep <script>alert(1)</script>text";
  const Element root = renderMarkdown(markdown);
  EXPECT_LE(depthOf(root), 60);
  const std::string markup = markupOfChildren(root);
  // The two words meet only if the script element between them is gone with its content, which
  // must hold past the nesting limit too, where tags are no longer turned into elements.
  EXPECT_NE(markup.find("deep text"), std::string::npos);
  EXPECT_EQ(markup.find("alert"), std::string::npos);
  EXPECT_EQ(findUnsafeElement(root), "");
}

}  // namespace
}  // namespace kestrova::format
