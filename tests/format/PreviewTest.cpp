#include "frontend/format/Preview.h"

#include <gtest/gtest.h>

namespace kestrova::format {
namespace {

struct PreviewCase {
  const char* description;
  const char* preview;
};

TEST(PlainTextPreview, StripsTheDescriptionMarkup) {
  const PreviewCase cases[] = {
      {"", ""},
      {"## Algebra", "Algebra"},
      {"# One\n###### Six\n####### Seven", "One\nSix\n#Seven"},
      {"Intro ## mid", "Intro mid"},  // anywhere, not only at line starts
      {"**bold** and *it* and ~~gone~~ and `code`", "bold and it and gone and code"},
      {"**", "**"},
      {"****", "**"},            // no pair holds a character; the single marks take the middle one
      {"**a\nb**", "**a\nb**"},  // nothing matches across lines
      {"See [the guide](https://x.test/a) now", "See the guide now"},
      {"![diagram of cells](pic.png) Cells", "Cells"},
      {"![](pic.png)Cells", "Cells"},
      {"[label]()", "[label]()"},
      {"> quoted\n- item\n+ plus\n* star", "quoted\nitem\nplus\nstar"},
      {"5 - 3 = 2", "5 3 = 2"},
      {"a\n\n\n\n\nb", "a\n\nb"},
      {"a\n\nb", "a\n\nb"},
      {"  \t padded \n ", "padded"},
      {"\xC2\xA0no-break\xE3\x80\x80", "no-break"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plainTextPreview(c.description), c.preview) << c.description;
}

}  // namespace
}  // namespace kestrova::format
