/*
 * Checks three input rules of the account screens: the shape of an email address, a phone number
 * of ten digits and a minimum length for passwords. The first two tests run tables of inputs and
 * print the input of a failing row; the third compares characters with bytes.
 */
#include <gtest/gtest.h>

#include "frontend/screens/account/Validation.h"

namespace kestrova::account {
namespace {

TEST(EmailPattern, AcceptsAndRefuses) {
  struct Case {
    const char* email;
    bool valid;
  } cases[] = {
      {"ana@example.com", true},
      {"ana.b@mail.example.co.in", true},
      {"a@b.c", true},
      {"a@.b.c", true},  // a leading full stop in the domain still leaves b.c
      {"", false},
      {"ana@example", false},  // no full stop after the "@"
      {"ana example@mail.com", false},
      {"ana@exa mple.com", false},
      {"ana@@example.com", false},
      {"ana@ex@ample.com", false},
      {"@example.com", false},
      {"ana@example.", false},
      {"ana@.com", false},
      {"ana\xc2\xa0x@mail.com", false},  // a no-break space is white space too
  };
  for (const auto& c : cases) EXPECT_EQ(isValidEmail(c.email), c.valid) << c.email;
}

TEST(PhonePattern, ExactlyTenDigits) {
  struct Case {
    const char* phone;
    bool valid;
  } cases[] = {
      {"9876543210", true},  {"987654321", false},  {"98765432100", false},
      {"98765 4321", false}, {"98765-4321", false}, {"+919876543", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidPhone(c.phone), c.valid) << c.phone;
}

TEST(PasswordLength, CountsCharactersNotBytes) {
  EXPECT_TRUE(hasAtLeastCharacters("abcdef", 6));
  EXPECT_FALSE(hasAtLeastCharacters("abcde", 6));
  EXPECT_FALSE(hasAtLeastCharacters("\xc3\xa9\xc3\xa9\xc3\xa9", 6));  // three letters, six bytes
  // Three two-byte letters and three plain ones make six characters in nine bytes. The literal is
  // split because a hex escape takes in every hex digit that follows, so the letters abc would
  // otherwise become part of it.
  EXPECT_TRUE(
      hasAtLeastCharacters("\xc3\xa9\xc3\xa9\xc3\xa9"
                           "abc",
                           6));
}

}  // namespace
}  // namespace kestrova::account
