/*
 * Wraps OpenSSL for signing, comparing, random identifiers and base64. The functions share no
 * state and can be called in any order. Each sizes its own buffer, and the base64 pair then trims
 * it to the length that OpenSSL reports.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace devstack {

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
       &length);
  // Each byte gives two digits, high half first: 0xa3 becomes "a3". The 32 bytes of a SHA-256
  // digest therefore make 64 characters.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

// CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be found equal
// first or the shorter text would be overrun.
bool equalsConstantTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomAlphanumeric(std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  out.reserve(length);
  // The loop counts accepted characters, not bytes drawn, because 8 of the 256 byte values are
  // thrown away. The highest one kept, 247, gives 247 % 62 = 61, the final "z".
  while (out.size() < length) {
    unsigned char byte = 0;
    // Failing loudly matters here: carrying on would build an identifier from the zero the byte
    // was set to.
    if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("RAND_bytes failed");
    // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
    if (byte < 248) out.push_back(kAlphabet[byte % kAlphabet.size()]);
  }
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // Every started group of three bytes takes four characters, so 4 bytes need 4 * ((4 + 2) / 3) =
  // 8. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator and
  // is not in the returned length.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Padded base64 comes in groups of four, so any other length is refused before decoding.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as decoded zero bytes; drop them.
  std::size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
  // For "TQ==" the decoder reports 3 bytes, two of them from padding, and the resize leaves the
  // single byte "M".
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

}  // namespace devstack
