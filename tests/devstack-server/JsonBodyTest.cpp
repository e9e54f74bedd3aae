/*
 * Feeds parseJsonBody texts on both sides of its depth and size limits, and checks that each
 * refusal is a 400 whose message names the cause.
 */
#include <gtest/gtest.h>

#include <string>

#include "JsonBody.h"

namespace devstack {
namespace {

// For example, nested(2) gives [[]].
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonBody, ReadsBodiesWithinTheLimitsAndRefusesOthersWithA400) {
  struct Case {
    std::string text;
    bool taken;
    std::string why;
  };
  // The run of 100000 opening brackets is also unclosed, yet the depth is what gets reported, so
  // the limit acts before the parser reaches the end.
  const Case cases[] = {
      {R"({"email":"a@b.c","data":{"name":"A"}})", true, ""},
      {R"([{"id":1},{"id":2}])", true, ""},
      {nested(kMaxJsonDepth), true, ""},
      {nested(kMaxJsonDepth + 1), false, "deeper than 32 levels"},
      {R"({"data":)" + nested(100000) + "}", false, "deeper than 32 levels"},
      {std::string(100000, '['), false, "deeper than 32 levels"},
      {R"({"a":")" + std::string(kMaxJsonBody, 'x') + "\"}", false, "larger than 2 MB"},
      {"", false, "not valid JSON"},
      {"{", false, "not valid JSON"},
      {"not json", false, "not valid JSON"},
  };
  for (const auto& c : cases) {
    auto body = parseJsonBody(c.text);
    EXPECT_EQ(body.ok(), c.taken) << c.text.substr(0, 60);
    if (!body) {
      EXPECT_EQ(body.error().status, 400);
      EXPECT_NE(body.error().message.find(c.why), std::string::npos) << body.error().message;
    }
  }
}

}  // namespace
}  // namespace devstack
