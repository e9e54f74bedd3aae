/*
 * Takes apart an address handed to the program and returns an AuthLink that is either filled in or
 * Ignored with a reason. parseAuthLink checks length, scheme, path and host before it looks at the
 * fragment, which Fragment splits and formDecode decodes. A session is accepted only when both
 * tokens and the lifetime pass their checks, while an error in the fragment takes precedence over
 * tokens. The parsing works on views into the caller's address, and what the link keeps is copied
 * out of them.
 */
#include "frontend/app/AuthLink.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

constexpr std::string_view kScheme = "zurarovaduduru";
constexpr const char* kDeadLink = "This link is invalid or has expired";

// Leaves kind at its default, Ignored. LinkOpener prints the reason, so it must never quote any
// part of the address.
AuthLink ignored(std::string because) {
  AuthLink link;
  link.ignoredBecause = std::move(because);
  return link;
}

// The four-iterator std::equal also compares lengths, so a mere prefix does not match. The casts
// matter because tolower is undefined for a negative char.
bool sameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A form-encoded value ('+' is a space); none when a '%' is not followed by
// two hex digits.
std::optional<std::string> formDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] != '%') {
      out.push_back(text[i]);
    } else {
      // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0 (2 < 3), while
      // "%4" has size 2 and is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexDigit(text[i + 1]);
      const int low = hexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For example "%2B" gives 2 * 16 + 11 = 43, a '+'. A bare '+' in a token would become a
      // space, which isTokenText refuses.
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return out;
}

// The fragment's name=value pairs, decoded; the first of a repeated name wins.
class Fragment {
 public:
  // One undecodable name or value refuses the whole fragment, while empty pairs are skipped:
  // "a=1&&b" yields a = "1" and b = "".
  static std::optional<Fragment> parse(std::string_view text) {
    Fragment fragment;
    while (!text.empty()) {
      const auto amp = text.find('&');
      const std::string_view pair = text.substr(0, amp);
      text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
      if (pair.empty()) continue;
      // Only the first '=' separates, so a value keeps its own: "t=ab==" yields "ab==".
      const auto equals = pair.find('=');
      auto name = formDecode(pair.substr(0, equals));
      auto value = formDecode(equals == std::string_view::npos ? std::string_view()
                                                               : pair.substr(equals + 1));
      if (!name || !value) return std::nullopt;
      if (!fragment.get(*name)) fragment.pairs_.emplace_back(std::move(*name), std::move(*value));
    }
    return fragment;
  }

  // The pointer leads into pairs_ and is good only while this Fragment lives unchanged. Null means
  // the name was absent, unlike a name with an empty value.
  const std::string* get(std::string_view name) const {
    for (const auto& [key, value] : pairs_) {
      if (key == name) return &value;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// Tokens go into request headers: only the characters a JWT or the service's
// opaque refresh tokens use.
bool isTokenText(const std::string* text) {
  return text && !text->empty() && std::all_of(text->begin(), text->end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' ||
                  c == '/' || c == '=';
         });
}

// Twelve characters at most keep the value below 10^12, so adding it to a clock reading in seconds
// cannot overflow.
std::optional<std::int64_t> wholeNumber(const std::string* text) {
  if (!text || text->empty() || text->size() > 12) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what refuses
  // "3600s". It also accepts a minus sign, hence the test for a negative value.
  if (ec != std::errc() || end != text->data() + text->size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

AuthLink parseAuthLink(std::string_view address) {
  if (address.size() > kMaxAuthLinkLength) {
    return ignored("an address of " + std::to_string(address.size()) + " characters is too long");
  }
  // Once a colon is found, colon + 1 is at most the address's size, so substr cannot throw. After
  // "//" has matched, colon + 3 is within bounds too.
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || !sameLetters(address.substr(0, colon), kScheme) ||
      address.substr(colon + 1, 2) != "//") {
    return ignored("not an address of the zurarovaduduru scheme");
  }
  std::string_view rest = address.substr(colon + 3);
  // The fragment is cut off first so that a '/' or '?' inside it is not taken for the end of the
  // host.
  const auto hash = rest.find('#');
  const std::string_view beforeFragment = rest.substr(0, hash);
  const std::string_view fragmentText =
      hash == std::string_view::npos ? std::string_view() : rest.substr(hash + 1);
  const auto hostEnd = beforeFragment.find_first_of("/?");
  const std::string_view host = beforeFragment.substr(0, hostEnd);
  // In "login/?x=1" the host ends at 5 and '?' is at 6, leaving the path "/". Without a '?' the
  // count is huge and substr clamps it to the end. The query itself is ignored.
  const std::string_view path =
      hostEnd == std::string_view::npos
          ? std::string_view()
          : beforeFragment.substr(hostEnd, beforeFragment.find('?') - hostEnd);
  if (!path.empty() && path != "/") return ignored("an unknown path");

  AuthLink link;
  if (sameLetters(host, "login")) {
    link.kind = AuthLink::Kind::SignIn;
  } else if (sameLetters(host, "reset-password")) {
    link.kind = AuthLink::Kind::Recovery;
  } else {
    return ignored("an unknown host");
  }

  auto fragment = Fragment::parse(fragmentText);
  if (!fragment) return ignored("a malformed fragment");
  const std::string* description = fragment->get("error_description");
  const std::string* error = fragment->get("error");
  // Either name is enough, and the kind chosen from the host is overwritten. A missing or empty
  // description falls back to kDeadLink.
  if (description || error) {
    link.kind = AuthLink::Kind::Failure;
    link.errorDescription = description && !description->empty() ? *description : kDeadLink;
    return link;
  }
  const std::string* access = fragment->get("access_token");
  const std::string* refresh = fragment->get("refresh_token");
  const auto lifetime = wholeNumber(fragment->get("expires_in"));
  if (!isTokenText(access) || !isTokenText(refresh) || !lifetime) {
    return ignored("no session in the fragment");
  }
  link.accessToken = *access;
  link.refreshToken = *refresh;
  link.expiresIn = *lifetime;
  // Optional, unlike expires_in: when it is absent or malformed, LinkOpener works out the expiry
  // from the current time plus expiresIn.
  link.expiresAt = wholeNumber(fragment->get("expires_at"));
  return link;
}

}  // namespace kestrova
