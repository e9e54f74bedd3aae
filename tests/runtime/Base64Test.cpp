/*
 * Checks base64 in both directions against known pairs and over all 256 byte values, and that
 * malformed text decodes to nullopt.
 */
#include <gtest/gtest.h>

#include "frontend/runtime/Base64.h"

namespace kestrova {
namespace {

TEST(Base64, RoundTripsEveryPaddingAndByte) {
  struct Case {
    // Not a C string, because one case starts with a zero byte and needs its explicit length of 4.
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.bytes), c.text);
    EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64, RefusesMalformedText) {
  // Padding must be complete and last, and a space is refused, not skipped.
  for (const char* text : {"Zg=", "Zg", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm=v", "Zm 9v"}) {
    EXPECT_EQ(base64Decode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kestrova
