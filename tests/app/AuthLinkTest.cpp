/*
 * Feeds whole addresses to parseAuthLink and checks the kind, tokens and texts it returns. A table
 * covers complete sessions, errors and malformed addresses; a second test checks that the reason
 * given for ignoring an address keeps its token out.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/app/AuthLink.h"

namespace kestrova {
namespace {

using Kind = AuthLink::Kind;

// A complete session whose type is magiclink. The reset link row uses it unchanged and still
// expects Recovery: the host decides the kind, not the type parameter.
const std::string kSession =
    "access_token=eyWuuKaoJkTMEjF1JxO8.eyJzdWIiOiJ1MSJ9.c2ln&expires_at=1767225600"
    "&expires_in=3600&refresh_token=r3fresh-T0ken&token_type=bearer&type=magiclink";

struct Case {
  const char* what;
  std::string address;
  Kind kind;
  // Left empty in rows that are no Failure; the loop then checks that no error text was set.
  std::string errorDescription = {};
};

// A session needs an access token, a refresh token and a numeric expires_in; a row lacking one is
// Ignored. An error parameter outranks a full session, and without a description it gets a fixed
// text. %0D%0A decodes to a line break, which could split an HTTP header carrying the token, so
// that row is Ignored too. Scheme and host match in either letter case, but a path beyond a lone
// slash does not.
TEST(AuthLinkTest, ReadsTheAddressesTheServiceRedirectsTo) {
  const Case cases[] = {
      {"sign-in link", "zurarovaduduru://login#" + kSession, Kind::SignIn},
      {"reset link", "zurarovaduduru://reset-password#" + kSession, Kind::Recovery},
      {"trailing slash, upper-case scheme and host", "Zurarovaduduru://LOGIN/#" + kSession,
       Kind::SignIn},
      {"a query before the fragment", "zurarovaduduru://login?from=mail#" + kSession, Kind::SignIn},
      {"extra and repeated parameters",
       "zurarovaduduru://login#provider_token=x&" + kSession +
           "&access_token=second.one.here&sb=&junk",
       Kind::SignIn},
      {"expired link",
       "zurarovaduduru://login#error=access_denied&error_code=otp_expired"
       "&error_description=Email+link+is+invalid+or+has+expired",
       Kind::Failure, "Email link is invalid or has expired"},
      {"error on the reset address, percent-encoded",
       "zurarovaduduru://reset-password#error=access_denied&error_description=Email%20link%20is"
       "%20invalid%20or%20has%20expired",
       Kind::Failure, "Email link is invalid or has expired"},
      {"error without a description", "zurarovaduduru://login#error=server_error", Kind::Failure,
       "This link is invalid or has expired"},
      {"an error wins over tokens", "zurarovaduduru://login#" + kSession + "&error=access_denied",
       Kind::Failure, "This link is invalid or has expired"},
      {"no fragment", "zurarovaduduru://login", Kind::Ignored},
      {"no refresh token", "zurarovaduduru://login#access_token=a.b.c&expires_in=3600",
       Kind::Ignored},
      {"no access token", "zurarovaduduru://login#refresh_token=r&expires_in=3600", Kind::Ignored},
      {"no lifetime", "zurarovaduduru://login#access_token=a.b.c&refresh_token=r", Kind::Ignored},
      {"a lifetime that is not a number",
       "zurarovaduduru://login#access_token=a.b.c&refresh_token=r&expires_in=soon", Kind::Ignored},
      {"a token with a line break (header injection)",
       "zurarovaduduru://login#access_token=a.b.c%0D%0AX-Evil:%201&refresh_token=r&expires_in=1",
       Kind::Ignored},
      {"broken percent-encoding",
       "zurarovaduduru://login#access_token=a%2&refresh_token=r&expires_in=1", Kind::Ignored},
      {"another host", "zurarovaduduru://evil#" + kSession, Kind::Ignored},
      {"a path under the host", "zurarovaduduru://login/more#" + kSession, Kind::Ignored},
      {"user info before the host", "zurarovaduduru://login@evil#" + kSession, Kind::Ignored},
      {"another scheme", "https://login#" + kSession, Kind::Ignored},
      {"the scheme without slashes", "zurarovaduduru:login#" + kSession, Kind::Ignored},
      {"nothing", "", Kind::Ignored},
      {"10,000 characters",
       "zurarovaduduru://login#" + kSession + "&pad=" + std::string(10000, 'a'), Kind::Ignored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AuthLink link = parseAuthLink(c.address);
    EXPECT_EQ(link.kind, c.kind);
    EXPECT_EQ(link.errorDescription, c.errorDescription);
    // A reason is present exactly when the link is ignored; the other kinds leave it empty.
    EXPECT_EQ(link.kind == Kind::Ignored, !link.ignoredBecause.empty());
    if (link.kind == Kind::SignIn || link.kind == Kind::Recovery) {
      // The first of a repeated name counts.
      EXPECT_EQ(link.accessToken, "eyWuuKaoJkTMEjF1JxO8.eyJzdWIiOiJ1MSJ9.c2ln");
      EXPECT_EQ(link.refreshToken, "r3fresh-T0ken");
      EXPECT_EQ(link.expiresIn, 3600);
      EXPECT_EQ(link.expiresAt, 1767225600);
    }
  }
}

// The address carries a token under an unknown host, so a reason that quoted the whole address
// would contain the word searched for here.
TEST(AuthLinkTest, TheReasonForIgnoringNeverRepeatsTheAddress) {
  const AuthLink link = parseAuthLink("zurarovaduduru://elsewhere#access_token=secret.token.x");
  EXPECT_EQ(link.kind, Kind::Ignored);
  EXPECT_EQ(link.ignoredBecause.find("secret"), std::string::npos);
  // A string of kMaxAuthLinkLength characters with no scheme must come back as Ignored as well.
  EXPECT_EQ(parseAuthLink(std::string(kMaxAuthLinkLength, 'z')).kind, Kind::Ignored);
}

}  // namespace
}  // namespace kestrova
