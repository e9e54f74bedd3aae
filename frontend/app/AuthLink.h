#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// What a mailed sign-in or password-reset link hands the program once the
// Auth service has verified it: an address of the program's own scheme,
// "zurarovaduduru://login" or "zurarovaduduru://reset-password", with the
// session (or the reason there is none) in its fragment.
struct AuthLink {
  enum class Kind {
    Ignored,   // not one of ours, malformed, too long, or without its tokens
    SignIn,    // zurarovaduduru://login with a session
    Recovery,  // zurarovaduduru://reset-password with a session
    Failure,   // either address with error/error_description
  };

  Kind kind = Kind::Ignored;
  // SignIn and Recovery: the tokens as the service issued them. They are not
  // trusted until the service has recognised the access token.
  std::string accessToken;
  std::string refreshToken;
  std::int64_t expiresIn = 0;
  std::optional<std::int64_t> expiresAt;
  // Failure: the service's words for a person.
  std::string errorDescription;
  // Ignored: why, for the one log line (never the address: it may hold tokens).
  std::string ignoredBecause;
};

// Addresses longer than this are refused unread. A session's fragment is
// well under 4 KiB; a longer address is not one the service wrote.
inline constexpr std::size_t kMaxAuthLinkLength = 8192;

AuthLink parseAuthLink(std::string_view address);

}  // namespace kestrova
