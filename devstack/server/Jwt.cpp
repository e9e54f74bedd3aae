/*
 * Issues and checks tokens of three base64url parts, header.payload.signature, where the signature
 * is an HMAC-SHA256 over the first two parts as text. Signing and verifying share the alphabet and
 * the HMAC helper, so a change to either affects both sides. Verification goes from shape to
 * algorithm to signature to expiry, and the claims are parsed only once the signature matches.
 */
#include "Jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace devstack {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmacSha256(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &length);
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

}  // namespace

// Takes eight bits in and gives six out. The byte 0x4D gives index 19 (T); its last two bits,
// filled up with zeros, give 16 (Q), so the result is TQ, without padding.
std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  unsigned int buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
  return out;
}

// Stops at the first '=' and drops leftover bits too few for a byte: TQ holds 12 bits, gives 0x4D
// and leaves four.
std::optional<std::string> base64UrlDecode(std::string_view text) {
  std::string out;
  unsigned int buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    auto index = kAlphabet.find(c);
    if (index == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned int>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

std::string Jwt::sign(const nlohmann::json& claims) const {
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signingInput = header + "." + base64UrlEncode(claims.dump());
  return signingInput + "." + base64UrlEncode(hmacSha256(secret_, signingInput));
}

Jwt::Verified Jwt::verify(std::string_view token, std::chrono::system_clock::time_point now) const {
  auto firstDot = token.find('.');
  auto lastDot = token.rfind('.');
  if (firstDot == std::string_view::npos || firstDot == lastDot) return {};
  auto headerJson = base64UrlDecode(token.substr(0, firstDot));
  auto payloadJson = base64UrlDecode(token.substr(firstDot + 1, lastDot - firstDot - 1));
  auto signature = base64UrlDecode(token.substr(lastDot + 1));
  if (!headerJson || !payloadJson || !signature) return {};
  auto header = nlohmann::json::parse(*headerJson, nullptr, false);
  if (!header.is_object() || header.value("alg", "") != "HS256") return {};

  std::string expected = hmacSha256(secret_, token.substr(0, lastDot));
  // The lengths must match first, because the comparison reads expected.size() bytes from both.
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  if (expected.size() != signature->size() ||
      CRYPTO_memcmp(expected.data(), signature->data(), expected.size()) != 0) {
    return {std::nullopt, Failure::badSignature};
  }
  auto claims = nlohmann::json::parse(*payloadJson, nullptr, false);
  if (!claims.is_object()) return {};
  if (auto exp = claims.find("exp"); exp != claims.end()) {
    if (!exp->is_number()) return {};
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    // With exp 100, a clock at 99.9 counts as 99 and passes; at 100 the token has expired.
    if (exp->get<double>() <= static_cast<double>(seconds.count())) {
      return {std::nullopt, Failure::expired};
    }
  }
  // The failure value means something only while claims is empty; here it is just the default.
  return {std::move(claims), Failure::malformed};
}

}  // namespace devstack
