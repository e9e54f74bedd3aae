#pragma once

// The few primitives the payment sandbox and the operator API share: Razorpay
// signs with HMAC-SHA256 in lower-case hex, and every identifier we hand out
// must be unguessable.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace devstack {

// Lower-case hex of HMAC-SHA256(key, message).
std::string hmacSha256Hex(std::string_view key, std::string_view message);

// Compares in time independent of where the texts differ, so a caller probing
// signatures learns nothing from timing.
bool equalsConstantTime(std::string_view a, std::string_view b);

// `length` characters of [0-9A-Za-z] from the system's CSPRNG.
std::string randomAlphanumeric(std::size_t length);

// Standard base64 (with padding), as HTTP Basic authentication uses it.
std::string base64Encode(std::string_view bytes);
// Nothing when `text` is not valid base64.
std::optional<std::string> base64Decode(std::string_view text);

// The signature Razorpay puts in `razorpay_signature` for a payment.
inline std::string razorpaySignature(std::string_view keySecret, std::string_view orderId,
                                     std::string_view paymentId) {
  std::string message;
  message.append(orderId).append("|").append(paymentId);
  return hmacSha256Hex(keySecret, message);
}

}  // namespace devstack
