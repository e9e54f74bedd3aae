// The operator API's pure parts: checkout amounts, the multipart reader, the
// picture check, and the signing primitives shared with the sandbox.

#include <gtest/gtest.h>

#include "Crypto.h"
#include "ImageKind.h"
#include "Multipart.h"
#include "Pricing.h"

namespace devstack {
namespace {

// The fee is 2% of the discounted price, rounded before it is added. 499 less 10% is 449.10, the
// fee 8.982 becomes 8.98, and the total 458.08 is 45808 paise. No discount and a discount of 0
// both leave the price as it is, and 100 brings the fee to zero too.
TEST(Pricing, MatchesTheCheckoutScreensWorkedValues) {
  struct Case {
    double price;
    std::optional<double> discount;
    double discounted, fee, total;
    std::int64_t paise;
  } cases[] = {
      {499, 10, 449.10, 8.98, 458.08, 45808},
      {999, 15, 849.15, 16.98, 866.13, 86613},
      {1000, std::nullopt, 1000, 20.00, 1020.00, 102000},
      {99.99, std::nullopt, 99.99, 2.00, 101.99, 10199},
      {499, 100, 0, 0, 0, 0},
      {499, 0, 499, 9.98, 508.98, 50898},
  };
  for (const auto& c : cases) {
    auto amounts = checkoutAmounts(c.price, c.discount);
    EXPECT_DOUBLE_EQ(amounts.discountedPrice, c.discounted) << c.price;
    EXPECT_DOUBLE_EQ(amounts.platformFee, c.fee) << c.price;
    EXPECT_DOUBLE_EQ(amounts.total, c.total) << c.price;
    EXPECT_EQ(toPaise(amounts.total), c.paise) << c.price;
  }
}

// 1.005 is stored slightly below its decimal value, so multiplying by 100 gives 100.49999999999999
// and plain rounding would yield 1.00. 0.125 is exact in binary and checks that a true tie goes
// up.
TEST(Pricing, RoundsHalfUpAtTheSecondDecimal) {
  EXPECT_DOUBLE_EQ(round2(1.005), 1.01);
  EXPECT_DOUBLE_EQ(round2(2.675), 2.68);
  EXPECT_DOUBLE_EQ(round2(0.125), 0.13);
  EXPECT_DOUBLE_EQ(round2(8.982), 8.98);
}

// Text before the first boundary is skipped, header names match in any case, and parameters may be
// quoted or bare. The picture's data holds a line that starts like the boundary but runs on, so it
// must not split the part.
TEST(Multipart, ReadsTheUploadForm) {
  std::string body =
      "preamble\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"me.png\"\r\n"
      "Content-Type: image/png\r\n\r\n"
      "\x89PNG\r\n--XyZ-not-a-boundary\r\n"
      "--XyZ\r\n"
      "content-disposition: form-data; name=folder\r\n\r\n"
      "lms_avatars\r\n"
      "--XyZ--\r\n";
  auto boundary = multipartBoundary("multipart/form-data; boundary=\"XyZ\"");
  ASSERT_TRUE(boundary);
  auto parts = parseMultipart(body, *boundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "file");
  EXPECT_EQ((*parts)[0].filename, "me.png");
  EXPECT_EQ((*parts)[0].contentType, "image/png");
  // The line break before a boundary belongs to the boundary, so the data ends without it.
  EXPECT_EQ((*parts)[0].data, "\x89PNG\r\n--XyZ-not-a-boundary");
  EXPECT_EQ((*parts)[1].name, "folder");
  EXPECT_EQ((*parts)[1].data, "lms_avatars");
}

// A boundary may have at most 70 characters, so 71 is refused. One broken part makes the whole
// body fail, with no partial list: the cases lack any content, the blank line after the headers, a
// closing boundary, or a colon in a header.
TEST(Multipart, RefusesWhatIsNotAForm) {
  EXPECT_FALSE(multipartBoundary("application/json"));
  EXPECT_FALSE(multipartBoundary("multipart/form-data"));
  EXPECT_FALSE(multipartBoundary("multipart/form-data; boundary=" + std::string(71, 'a')));
  for (const char* body : {"", "--b\r\nno header end", "--b\r\nA: b\r\n\r\nunterminated",
                           "--b\r\nno colon\r\n\r\nx\r\n--b--"}) {
    EXPECT_FALSE(parseMultipart(body, "b")) << body;
  }
}

// The whole signature has to be there, so the first four bytes of a PNG are not enough. WebP and
// WAVE both start with RIFF, and the four letters after the size field tell them apart.
TEST(ImageKind, RecognisesPicturesByTheirBytes) {
  using namespace std::string_view_literals;
  struct Case {
    // The sv suffix keeps the literal's full length. The RIFF cases contain zero bytes and would
    // otherwise end after five characters.
    std::string_view bytes;
    std::optional<std::string_view> extension;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n...."sv, "png"},
      {"\xff\xd8\xff\xe0...."sv, "jpg"},
      {"GIF89a...."sv, "gif"},
      {"GIF87a...."sv, "gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, "webp"},
      {"RIFF\x10\0\0\0WAVEfmt "sv, std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>"sv, std::nullopt},
      {"\x89PNG"sv, std::nullopt},
      {""sv, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(imageExtension(c.bytes), c.extension);
}

TEST(Crypto, SignsLikeRazorpay) {
  // RFC 4231 test case 2.
  EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The signed text is the order id, a bar and the payment id. The expected value can come from
  // hmacSha256Hex because the published vector above has already checked it.
  EXPECT_EQ(razorpaySignature("secret", "order_1", "pay_2"),
            hmacSha256Hex("secret", "order_1|pay_2"));
  EXPECT_TRUE(equalsConstantTime("abc", "abc"));
  EXPECT_FALSE(equalsConstantTime("abc", "abd"));
  // A matching prefix is not enough: different lengths compare as unequal.
  EXPECT_FALSE(equalsConstantTime("abc", "abcd"));
}

TEST(Crypto, Base64RoundTripsAndRefusesGarbage) {
  // Lengths 0 to 3 cover each padding case, and the empty text must decode to an empty value, not
  // to a failure.
  for (std::string text : {"", "a", "ab", "abc", "rzp_test_1:secret"}) {
    auto decoded = base64Decode(base64Encode(text));
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, text);
  }
  EXPECT_EQ(base64Encode("ab"), "YWI=");
  // Refused for its length, which is not a multiple of four; the next one for a character outside
  // the alphabet.
  EXPECT_FALSE(base64Decode("abc"));
  EXPECT_FALSE(base64Decode("a*c="));
}

TEST(Crypto, RandomIdentifiersAreAlphanumericAndDistinct) {
  auto a = randomAlphanumeric(14);
  auto b = randomAlphanumeric(14);
  EXPECT_EQ(a.size(), 14u);
  // With 62 characters in 14 places there are about 1.2e25 values, so evenly drawn identifiers
  // practically never match by chance.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos);
}

}  // namespace
}  // namespace devstack
