/*
 * Runs one shared list of hostile snippets, HTML and Markdown mixed, through convertDescription
 * and renderMarkdown and hands the results to a checker. The converter gives an HTML string, read
 * by findUnsafeHtml; the renderer gives an Element tree, read by findUnsafeElement. The last test
 * feeds both checkers unfiltered input, because the first two would also pass with a checker that
 * notices nothing.
 */
#include <gtest/gtest.h>

#include "SafetyCheck.h"
#include "frontend/format/DescriptionConverter.h"
#include "frontend/format/Markdown.h"

namespace kestrova::format {
namespace {

// Known ways of sneaking script past filters; none may survive either the
// description converter or the Markdown renderer.
const char* const kAttacks[] = {
    "<script>alert(1)</script>",
    "<<script>script>alert(1)<</script>/script>",
    "<img src=x onerror=alert(1)>",
    "<svg onload=alert(1)>",
    "<svg><script>alert(1)</script></svg>",
    "<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>",
    "<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>",
    "<object data=\"javascript:alert(1)\"></object>",
    "<base href=\"javascript:/\">",
    "<form><button formaction=javascript:alert(1)>x</button></form>",
    "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
    "<a href=\"javascript&colon;alert(1)\">x</a>",
    "<a href=\"&#106;avascript:alert(1)\">x</a>",
    "<a href=\"jav&#x09;ascript:alert(1)\">x</a>",
    "<a href=\"java\nscript:alert(1)\">x</a>",
    "<a href=\" \x01javascript:alert(1)\">x</a>",
    "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>",
    "<table background=\"javascript:alert(1)\"><tr><td>x</td></tr></table>",
    "<video poster=javascript:alert(1)></video>",
    "<div style=\"background:url(javascript:alert(1))\">x</div>",
    "<div style=\"background:u\\72 l(x)\">x</div>",
    "<p style=\"behavior: url(x.htc)\">x</p>",
    "<style>@import 'https://x.test/a.css';</style>",
    "[x](javascript:alert(1))",
    "[x](JaVaScRiPt:alert(1))",
    "[x](vbscript:msgbox(1))",
    "[x](<javascript:alert(1)>)",
    "![x](javascript:alert(1))",
    "<javascript:alert(1)>",
    "[x]: javascript:alert(1)\n\n[y][x]",
    "[x](https://a.test/\"onmouseover=\"alert(1))",
    "**<img src=x onerror=alert(1)>**",
};

TEST(AttackStrings, NeverSurviveTheDescriptionConverter) {
  for (const char* attack : kAttacks) {
    // EXPECT rather than ASSERT lets the loop go on after a failure, and the streamed snippet
    // tells which entry got through.
    EXPECT_EQ(testing::findUnsafeHtml(convertDescription(attack)), "") << attack;
  }
}

TEST(AttackStrings, NeverSurviveTheMarkdownRenderer) {
  for (const char* attack : kAttacks) {
    EXPECT_EQ(testing::findUnsafeElement(renderMarkdown(attack)), "") << attack;
  }
}

TEST(AttackStrings, TheCheckerItselfSeesThem) {
  // Guards the guard: unfiltered, these are flagged.
  EXPECT_NE(testing::findUnsafeHtml("<script>alert(1)</script>"), "");
  EXPECT_NE(testing::findUnsafeHtml("<img src=x onerror=alert(1)>"), "");
  // The checker must decode character references itself: &#x09; is a tab, which browsers drop from
  // a URL, leaving javascript: behind.
  EXPECT_NE(testing::findUnsafeHtml("<a href=\"jav&#x09;ascript:alert(1)\">x</a>"), "");
  // The leading blank is the point: URL parsing strips it, so a plain prefix test for javascript:
  // would miss this address.
  EXPECT_NE(testing::findUnsafeElement(div().add(a(" javascript:alert(1)"))), "");
}

}  // namespace
}  // namespace kestrova::format
