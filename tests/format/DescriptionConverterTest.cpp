/*
 * Holds convertDescription to its exact HTML output, newlines between blocks included. One table
 * covers what whole lines turn into, such as headings, lists and code blocks; the other covers
 * markup inside a line and how link addresses are filtered. Both compare the complete string, so a
 * change in spacing, attribute order or escaping fails a row just as a wrong tag does.
 */
#include "frontend/format/DescriptionConverter.h"

#include <gtest/gtest.h>

namespace kestrova::format {
namespace {

// The name is only printed when a row fails. The description is the input and html is the entire
// expected output, not a fragment to search for.
struct ConverterCase {
  const char* name;
  const char* description;
  const char* html;
};

// A newline at the very end of the input leaves one more, empty line, which is why the first code
// block row has a <br /> after its </pre>. Between fences the text is escaped but not otherwise
// converted, so **not bold** keeps its asterisks and "- x" starts no list.
TEST(DescriptionConverter, BuildsTheBlocks) {
  // A blank line inside a list writes nothing by itself; the next line decides. After "- a" and a
  // gap, "- b" stays in the same list and gets the spaced class, "after" closes the list and puts
  // the <br /> behind it, and a heading closes the list and forgets the gap.
  const ConverterCase cases[] = {
      {"plain", "Hello", "Hello"},
      {"blank line outside a list", "a\n\nb", "a\n<br />\nb"},
      {"line endings", "a\r\nb\rc", "a\nb\nc"},
      {"headings", "# One\n###### Six", "<h1>One</h1>\n<h6>Six</h6>"},
      {"seven marks is text", "####### Seven", "####### Seven"},
      {"heading needs a blank", "#Tag", "#Tag"},
      {"indented heading is a plain line", "  ## Not heading", "  ## Not heading"},
      {"rules", "---\n  ***  \n___\n--", "<hr />\n<hr />\n<hr />\n--"},
      {"mixed rule characters are no rule", "-*-*", "-<em>-</em>"},
      {"quotations one per line", "> first\n  >second",
       "<blockquote>first</blockquote>\n<blockquote>second</blockquote>"},
      {"bullet list", "- a\n* b\n+ c", "<ul>\n<li>a</li>\n<li>b</li>\n<li>c</li>\n</ul>"},
      {"numbered list counts from one", "3. a\n7. b", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>"},
      {"number with parenthesis is plain", "1) a", "1) a"},
      {"list kinds switch", "- a\n1. b", "<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>"},
      {"gap inside a list spaces the next item", "- a\n\n- b",
       "<ul>\n<li>a</li>\n<li class=\"spaced\">b</li>\n</ul>"},
      {"gap then plain line closes the list", "- a\n\nafter",
       "<ul>\n<li>a</li>\n</ul>\n<br />\nafter"},
      {"plain line closes the list", "- a\nafter", "<ul>\n<li>a</li>\n</ul>\nafter"},
      {"heading closes the list and clears the gap", "- a\n\n# H\n- b",
       "<ul>\n<li>a</li>\n</ul>\n<h1>H</h1>\n<ul>\n<li>b</li>\n</ul>"},
      {"code block", "```js\nif (a < b && c > d) \"q\"\n```\n",
       "<pre>\nif (a &lt; b &amp;&amp; c &gt; d) \"q\"\n</pre>\n<br />"},
      {"code block keeps markup characters", "```\n**not bold**\n```",
       "<pre>\n**not bold**\n</pre>"},
      {"unclosed code block stays open", "```\n- x", "<pre>\n- x"},
      {"fence closes a list", "- a\n```\nx\n```", "<ul>\n<li>a</li>\n</ul>\n<pre>\nx\n</pre>"},
      {"plain line keeps its indentation", "   indented", "   indented"},
  };
  for (const auto& c : cases) EXPECT_EQ(convertDescription(c.description), c.html) << c.name;
}

// Underscores count even inside a word, so a_b_c becomes a<em>b</em>c, unlike in CommonMark.
// Emphasis must still leave addresses alone: in the my_page_here row the label gets its <em> while
// the href keeps some_long_name_x as typed.
TEST(DescriptionConverter, ConvertsInlineMarkup) {
  // A link target ends at the first closing parenthesis, so [x](javascript:alert(1)) has the
  // target javascript:alert(1 and leaves a ")" as text after the link. A refused scheme empties
  // the href but keeps the anchor and its label.
  const ConverterCase cases[] = {
      {"strong", "**bold** and __also__", "<strong>bold</strong> and <strong>also</strong>"},
      {"emphasis", "*it* and _too_", "<em>it</em> and <em>too</em>"},
      {"empty strong", "a****b", "a<strong></strong>b"},
      {"snake case shows its middle in italics", "call my_var_name now",
       "call my<em>var</em>name now"},
      {"code", "use `x < y` here", "use <code>x &lt; y</code> here"},
      {"empty code stays", "``", "``"},
      {"link", "[Docs](https://docs.test/a?b=1&c=2)",
       "<a href=\"https://docs.test/a?b=1&amp;c=2\" target=\"_blank\" rel=\"noopener "
       "noreferrer\">Docs</a>"},
      {"relative link", "[here](/courses)",
       "<a href=\"/courses\" target=\"_blank\" rel=\"noopener noreferrer\">here</a>"},
      {"mail link in capitals", "[mail](MAILTO:a@b.test)",
       "<a href=\"MAILTO:a@b.test\" target=\"_blank\" rel=\"noopener noreferrer\">mail</a>"},
      {"other scheme gets an empty href", "[x](javascript:alert(1))",
       "<a href=\"\" target=\"_blank\" rel=\"noopener noreferrer\">x</a>)"},
      {"data scheme", "[x](data:text/html,hi)",
       "<a href=\"\" target=\"_blank\" rel=\"noopener noreferrer\">x</a>"},
      {"slash before the colon is no scheme", "[x](a/b:c)",
       "<a href=\"a/b:c\" target=\"_blank\" rel=\"noopener noreferrer\">x</a>"},
      {"empty label or target is text", "[](a) [b]()", "[](a) [b]()"},
      {"typed tags show as text", "<script>alert(\"x\")</script>",
       "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
      {"quote cannot leave the href", "[x](https://a.test/\"onmouseover=\"alert(1))",
       "<a href=\"https://a.test/&quot;onmouseover=&quot;alert(1\" target=\"_blank\" "
       "rel=\"noopener noreferrer\">x</a>)"},
      {"underscores in an address stay in the href",
       "see [my_page_here](https://a.test/some_long_name_x) and a_b_c",
       "see <a href=\"https://a.test/some_long_name_x\" target=\"_blank\" rel=\"noopener "
       "noreferrer\">my<em>page</em>here</a> and a<em>b</em>c"},
      {"bold around a link", "**[x](/a_b_c)**",
       "<strong><a href=\"/a_b_c\" target=\"_blank\" rel=\"noopener noreferrer\">x</a></strong>"},
      {"inline in headings and items", "## **B**\n- `c`",
       "<h2><strong>B</strong></h2>\n<ul>\n<li><code>c</code></li>\n</ul>"},
  };
  for (const auto& c : cases) EXPECT_EQ(convertDescription(c.description), c.html) << c.name;
}

}  // namespace
}  // namespace kestrova::format
