/*
 * Checks the shape and freshness of generated tokens and the rule for comparing them.
 */
#include "frontend/runtime/SecretToken.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrova;

TEST(SecretToken, IsFreshHexEachTime) {
  const std::string a = secretToken(), b = secretToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(SecretToken, OnlyTheWholeTokenMatches) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string given;
    bool matches;
  };
  // The wrong tokens differ at either end or only in length, so a comparison that stops early or
  // accepts a shared prefix fails.
  const Case cases[] = {
      {token, true},
      {"0123456789abcdef0123456789abcdee", false},  // last digit
      {"1123456789abcdef0123456789abcdef", false},  // first digit
      {token.substr(0, 31), false},                 // a prefix
      {token + "0", false},                         // longer
      {"", false},
  };
  for (const auto& [given, matches] : cases) {
    EXPECT_EQ(sameToken(given, token), matches) << given;
  }
  // Equality is not enough: an empty token matches nothing, even another empty one.
  EXPECT_FALSE(sameToken("", ""));
}
