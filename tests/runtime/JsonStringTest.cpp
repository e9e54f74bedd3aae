/*
 * Checks how appendJsonString writes a string as a JSON literal: quotes around it, the needed
 * escapes, other valid UTF-8 byte for byte, and U+FFFD for what is ill-formed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frontend/runtime/JsonString.h"

using kestrova::appendJsonString;

namespace {

std::string asJson(std::string_view s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}

}  // namespace

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsTheRest) {
  EXPECT_EQ(asJson(""), R"("")");
  EXPECT_EQ(asJson("plain <b> & 'x'"), R"("plain <b> & 'x'")");
  EXPECT_EQ(asJson("q\" b\\ n\n r\r t\t"), R"("q\" b\\ n\n r\r t\t")");
  // The length is given because the text holds a NUL, which would end a plain literal after 3 of
  // its 15 bytes.
  EXPECT_EQ(asJson(std::string("nul\0 bell\x07 esc\x1b", 15)),
            R"("nul\u0000 bell\u0007 esc\u001b")");
  EXPECT_EQ(asJson("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8"),
            "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8\"");
}

// How many replacements follow depends on how far the bytes could still have been valid: E2 82 is
// a good start and gives one, while 80 can't follow E0, so E0 80 AF gives one for each byte.
TEST(JsonString, InvalidUtf8BecomesOneReplacementPerIllFormedPart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a stray continuation byte", "a\x80z", "a" + r + "z"},
      {"a byte that never starts a sequence", "a\xFFz", "a" + r + "z"},
      {"a sequence cut short by plain text", "\xE2\x82z", r + "z"},
      {"a sequence cut short by the end", "ab\xF0\x9F\x98", "ab" + r},
      {"an overlong slash", "\xC0\xAF", r + r},
      {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"two broken sequences in a row", "\xE2\x82\xE2\x82", r + r},
      {"broken next to a quote", "\xC3\"", r + "\\\""},
  };
  for (const auto& c : cases) {
    const std::string written = asJson(c.in);
    EXPECT_EQ(written, "\"" + c.out + "\"") << c.name;
    // The same replacement as the JSON library's, which writes the page's
    // other messages: one text reads alike whichever way it went.
    EXPECT_EQ(written,
              nlohmann::json(c.in).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << c.name;
  }
}
