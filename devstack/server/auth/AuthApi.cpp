/*
 * Answers the sign-up, sign-in, token refresh, mailed code and account requests under one URL
 * prefix, keeping users, sessions and tokens in the PostgreSQL schema `auth`. A request passes the
 * routing, API key and body checks of the call operator, then reaches one handler, which does its
 * database work in a transaction and gives back JSON or an ApiError. Handlers that sign somebody
 * in end in issueSession, which stores a refresh token and signs the access token. Mailed codes
 * and links are written by one step and redeemed by another, so both must normalise and hash their
 * text alike. Rate limits and the decoy password hash live in the one shared object, not in the
 * database.
 */
#include "AuthApi.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "../Gateway.h"
#include "../Http.h"
#include "../JsonBody.h"
#include "../RateLimit.h"

namespace devstack::auth {
namespace http = boost::beast::http;

namespace {

// The closing slash is part of the match, so "/auth/v1" alone is not taken. The call operator cuts
// exactly this length off the path: "/auth/v1/token" becomes the endpoint "token".
constexpr std::string_view kPrefix = "/auth/v1/";
// A password of size 5 is refused and one of size 6 accepted. The message in weakPassword spells
// the number out, so the two have to change together.
constexpr int kMinPasswordLength = 6;
// PostgreSQL interval text: consume passes it as a parameter and casts it with ::interval, so it
// must stay in a form that cast can read.
constexpr const char* kOtpLifetime = "1 hour";
// A mailed code is retired after this many wrong tries: six digits must not
// be guessable by trying them all.
constexpr int kMaxCodeTries = 5;

// The user object as GoTrue returns it, built by the database from one row
// `u` of auth.users.
constexpr const char* kUserJson = R"(json_build_object(
  'id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email, 'phone', '',
  'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
  'confirmation_sent_at', u.confirmation_sent_at, 'recovery_sent_at', u.recovery_sent_at,
  'last_sign_in_at', u.last_sign_in_at,
  'new_email', (SELECT t.relates_to FROM auth.one_time_tokens t WHERE t.user_id = u.id
                AND t.token_type = 'email_change' AND t.used_at IS NULL
                ORDER BY t.created_at DESC LIMIT 1),
  'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
  'identities', json_build_array(json_build_object(
      'identity_id', u.id, 'id', u.id::text, 'user_id', u.id, 'provider', 'email',
      'identity_data', json_build_object('email', u.email, 'sub', u.id::text,
                                         'email_verified', u.email_confirmed_at IS NOT NULL,
                                         'phone_verified', false),
      'created_at', u.created_at, 'last_sign_in_at', u.last_sign_in_at,
      'updated_at', u.updated_at, 'email', u.email)),
  'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', u.is_anonymous)::text)";

// The condition is pasted into the SQL as it is, so it must be fixed text from this code; values
// belong in parameters such as $1. The row has a single column, JSON cast to text, which callers
// hand straight to the JSON parser.
std::string userQuery(const std::string& where) {
  return std::string("SELECT ") + kUserJson + " FROM auth.users u WHERE " + where;
}

ApiError authError(int status, std::string code, std::string message) {
  return ApiError{status, std::move(code), std::move(message)};
}

// Carries a details object besides code and message; reply merges it into the top level of the
// answer, so "weak_password" ends up next to the message there.
ApiError weakPassword() {
  return ApiError{422,
                  "weak_password",
                  "Password should be at least 6 characters.",
                  {{"weak_password", {{"reasons", {"length"}}}}}};
}

// The code "otp_expired" is also a signal inside this class: verify counts a wrong try when it
// sees it, and verifyLink picks its wording by it. Renaming it here alone would stop both.
ApiError invalidOtp() {
  return authError(403, "otp_expired", "Token has expired or is invalid");
}

// The hosted service's answers when one of its rate limits trips.
ApiError overRequestRateLimit() {
  return authError(429, "over_request_rate_limit", "Request rate limit reached");
}

// The number of seconds comes from the limiter's remaining wait, which refuseMail has already
// found to be above zero.
ApiError overEmailSendRateLimit(int seconds) {
  return authError(429, "over_email_send_rate_limit",
                   "For security purposes, you can only request this after " +
                       std::to_string(seconds) + " seconds.");
}

// Base64 turns every 3 bytes into 4 characters, so the 24 bytes asked for by issueSession give a
// 32 character token, in the URL alphabet that needs no escaping.
std::string randomToken(size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  return base64UrlEncode(raw);
}

// Six decimal digits, uniform (rejection of the biased top of the range).
std::string sixDigitCode() {
  // A 32-bit value has 4294967296 possibilities, which 1000000 does not divide evenly. Keeping
  // just the values below 4294000000 gives each code exactly 4294 ways to come up; without the
  // loop, codes from 000000 to 967295 would be slightly more likely.
  std::uint32_t value = 0;
  do {
    RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
  } while (value >= 4294000000u);
  // Six digits and the closing NUL. The padding matters because the code is hashed as text: a
  // value of 5000042 leaves 42 and must become "000042", not "42".
  char text[7];
  std::snprintf(text, sizeof text, "%06u", value % 1000000u);
  return text;
}

// Two lower-case digits per byte, high half first, so 0x3c gives "3c". The lower case is relied
// on: verify and verifyLink lower the token they receive before hashing it.
std::string hexOf(const unsigned char* bytes, std::size_t length) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0xf]);
  }
  return out;
}

// A mailed link's token: random, so it cannot be worked out from the address
// and the code; only its hash is stored.
std::string linkToken() {
  // 32 random bytes become 64 hex characters. decoyHash uses the same text as a password, and 64
  // stays within the 72 bytes that bcrypt takes into account.
  std::array<unsigned char, 32> bytes{};
  RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
  return hexOf(bytes.data(), bytes.size());
}

// The buffer has room for the largest digest OpenSSL knows; `length` is set to the 32 bytes
// SHA-256 really fills, giving 64 hex characters. Tokens are hashed in their text form, so the
// side that stores and the side that looks up must both pass the text, not the raw bytes.
std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return hexOf(digest.data(), length);
}

std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
  // be negative, hence the cast to unsigned char first.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(std::string text) {
  // A text of nothing but blanks works too: the first search finds nothing and the erase empties
  // the string, then the second search yields npos, and npos + 1 wraps to 0, so erasing from there
  // is still valid.
  text.erase(0, text.find_first_not_of(" \t\r\n"));
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

// Checks the shape, not whether the address exists: exactly one '@' with something on both sides,
// no blanks or list separators, at most 254 bytes. "a@b" passes, while "a@" fails because at + 1
// equals the size. An empty string fails as well, which updateUser relies on for values that are
// not strings.
bool plausibleEmail(const std::string& email) {
  auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string::npos &&
         email.find_first_of(" \t\r\n,;<>") == std::string::npos && email.size() <= 254;
}

// A missing field and one of another type both read as the empty string, so handlers need just one
// check for "not given" and a number in place of a password cannot throw.
std::string stringField(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// Keeps the characters RFC 3986 calls unreserved and escapes each other byte, so "a b&c" becomes
// "a%20b%26c". Multi-byte UTF-8 characters are escaped byte by byte. The loop variable is unsigned
// so that c >> 4 stays within the 16 digits of the table.
std::string urlEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xf];
    }
  }
  return out;
}

// Tokens carried in a redirect must only go where this project's own
// clients live: the desktop program's deep-link scheme or a loopback page.
// Anything else falls back to the site address, as GoTrue's allow-list does.
// The address is taken apart rather than compared by prefix, so that
// "http://localhost:@evil.example/" (user info, then another host) is not
// mistaken for a loopback page.
bool allowedRedirect(const std::string& url) {
  if (url.starts_with("zurarovaduduru://")) return true;
  // Plain http is the one web scheme let through; an https address or an empty string ends in the
  // fallback that verifyLink chooses.
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view rest = std::string_view(url).substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority.substr(0, authority.find(':'));
  if (host != "127.0.0.1" && host != "localhost") return false;
  // A host shorter than the authority means a colon was there, so the port starts one character
  // after it. That also tells "localhost" (no port, allowed) from "localhost:" (empty port,
  // refused by the next line).
  std::string_view port =
      host.size() < authority.size() ? authority.substr(host.size() + 1) : std::string_view{};
  if (host.size() < authority.size() && port.empty()) return false;
  // What follows the colon may hold nothing but digits. In "localhost:@evil.example" the port
  // would be "@evil.example", which fails both tests. An absent port passes, as all_of holds for
  // an empty range.
  return port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The fixed parts of one kind of mail. tokenType is what the database row stores, linkType is what
// the link carries; tokenTypesFor has to map the second back to the first, or the link could not
// be redeemed.
struct Mail {
  const char* tokenType;  // auth.one_time_tokens.token_type
  const char* linkType;   // the `type` a verify of this mail uses
  const char* subject;
  const char* text;
};

constexpr Mail kMagicLink{"magiclink", "magiclink", "Your Magic Link",
                          "Follow this link to sign in, or enter the code:"};
// The two names differ here: the link says "signup", the stored row says "confirmation", and
// tokenTypesFor joins them again.
constexpr Mail kConfirmSignup{"confirmation", "signup", "Confirm Your Signup",
                              "Follow this link to confirm your account, or enter the code:"};
constexpr Mail kRecovery{"recovery", "recovery", "Reset Your Password",
                         "Follow this link to reset the password for your account:"};
constexpr Mail kEmailChange{"email_change", "email_change", "Confirm Change of Email",
                            "Follow this link to confirm the update of your email:"};

// One instance serves all requests of a handler, so the limits and the decoy hash are shared
// between them. Whatever belongs to a single request stays in locals and parameters.
class AuthApi {
 public:
  // The context, the Jwt and the pool are kept as references and must outlive this object; the
  // token policy is held through shared ownership.
  AuthApi(const ServerContext& context, const Jwt& jwt, PgPool& pool,
          std::shared_ptr<TokenPolicy> tokens)
      : context_(context), jwt_(jwt), pool_(pool), tokens_(std::move(tokens)) {}

  // The order of the checks matters: prefix, preflight, mailed link, API key, body, endpoint. Each
  // earlier exit exists because the later checks would wrongly refuse that request.
  std::optional<HttpResponse> operator()(const HttpRequest& request) {
    auto target = parseTarget(std::string_view(request.target().data(), request.target().size()));
    // An empty optional means the request is not for this API, as opposed to an unknown endpoint
    // under the prefix, which gets a 404 answer.
    if (!target || !target->path.starts_with(kPrefix)) return std::nullopt;
    // Browsers send a CORS preflight without the custom headers of the real request, so asking for
    // the API key first would make the preflight fail.
    if (request.method() == http::verb::options) return preflight(request);
    std::string endpoint = target->path.substr(kPrefix.size());
    auto verb = request.method();
    // A mailed link is opened by whatever handles the address, which holds no
    // key: the hosted service serves it without one, and so does this one.
    // Its token is the credential, and the redirect it follows is allow-listed.
    if (endpoint == "verify" && verb == http::verb::get) return verifyLink(request, *target);
    if (auto refused = refuseWithoutApiKey(request, target->query, context_)) return refused;
    // An empty body counts as "{}", so a POST that needs no fields, such as logout, gets through.
    // A GET is not refused for an unreadable body; it continues with a null value, which the GET
    // branches below do not read.
    auto parsed = parseJsonBody(request.body().empty() ? "{}" : request.body());
    if (!parsed && verb != http::verb::get) {
      return reply(request, authError(400, "bad_json", parsed.error().message));
    }
    nlohmann::json body = parsed ? std::move(parsed).value() : nlohmann::json();
    // Handlers look fields up by name, so valid JSON that is an array, a number or a string is
    // turned away here.
    if (verb != http::verb::get && !body.is_object()) {
      return reply(request, authError(400, "bad_json", "Could not parse request body as JSON"));
    }
    auto redirect = queryValue(target->query, "redirect_to").value_or("");

    // The result starts as the 404 and stays so unless a branch matches both the endpoint and the
    // method; a PUT to "otp" is therefore "not found" too.
    ApiResult<nlohmann::json> result = authError(404, "not_found", "Not found");
    if (endpoint == "health" && verb == http::verb::get) {
      result = nlohmann::json{{"name", "GoTrue"},
                              {"version", "devstack"},
                              {"description", "devstack stand-in for Supabase Auth"}};
    } else if (endpoint == "settings" && verb == http::verb::get) {
      result = nlohmann::json{{"external", {{"email", true}, {"phone", false}}},
                              {"disable_signup", false},
                              {"mailer_autoconfirm", true},
                              {"phone_autoconfirm", false}};
    } else if (endpoint == "signup" && verb == http::verb::post) {
      result = signUp(body);
    } else if (endpoint == "token" && verb == http::verb::post) {
      auto grant = queryValue(target->query, "grant_type").value_or("");
      if (grant == "password") {
        result = passwordGrant(body);
      } else if (grant == "refresh_token") {
        result = refreshGrant(body);
      } else {
        result = authError(400, "validation_failed", "unsupported_grant_type");
      }
    } else if (endpoint == "otp" && verb == http::verb::post) {
      result = sendOtp(request, body, redirect);
    } else if (endpoint == "verify" && verb == http::verb::post) {
      result = verify(request, body);
    } else if (endpoint == "recover" && verb == http::verb::post) {
      result = recover(request, body, redirect);
    } else if (endpoint == "user" && verb == http::verb::get) {
      result = getUser(request);
    } else if (endpoint == "user" && verb == http::verb::put) {
      result = updateUser(request, body, redirect);
    } else if (endpoint == "logout" && verb == http::verb::post) {
      auto scope = queryValue(target->query, "scope").value_or("global");
      // Success here has no body, so this branch builds its own 204 and returns instead of
      // reaching the shared 200 answer below.
      auto done = logout(request, scope);
      if (!done) return reply(request, done.error());
      auto response = emptyResponse(request, 204);
      echoVersion(request, response);
      return response;
    }
    if (!result) return reply(request, result.error());
    auto response = jsonResponse(request, 200, result.value());
    echoVersion(request, response);
    return response;
  }

 private:
  static bool modernErrors(const HttpRequest& request) {
    // Dates written as YYYY-MM-DD sort as text in the same order as in time, so a plain string
    // comparison is enough: "2023-12-31" is older, "2024-01-01" and later ones are modern.
    return headerValue(request, "x-supabase-api-version") >= "2024-01-01";
  }

  // Names the version that was applied, not the one requested: a client asking for a later date
  // still gets "2024-01-01" back.
  static void echoVersion(const HttpRequest& request, HttpResponse& response) {
    if (modernErrors(request)) response.set("X-Supabase-Api-Version", "2024-01-01");
  }

  // GoTrue's two error shapes: {code, message} for clients that send the API
  // version header, {code: status, error_code, msg} for older ones.
  static HttpResponse reply(const HttpRequest& request, const ApiError& error) {
    nlohmann::json body;
    if (modernErrors(request)) {
      body = {{"code", error.code}, {"message", error.message}};
    } else {
      body = {{"code", error.status}, {"error_code", error.code}, {"msg", error.message}};
    }
    // Extra details become top-level fields beside the code and message, in both shapes.
    if (error.details.is_object()) body.update(error.details);
    auto response = jsonResponse(request, error.status, body);
    response.set("x-sb-error-code", error.code);
    echoVersion(request, response);
    return response;
  }

  static ApiError databaseError(const PgResult& result) {
    return authError(500, "unexpected_failure", "Database error: " + result.errorMessage());
  }

  // Holds one pooled connection for the whole body and passes it in. Helpers called from the body
  // take that connection as `db`, so that their statements belong to the same transaction instead
  // of running on another connection.
  template <class Body>
  ApiResult<nlohmann::json> transaction(Body&& body) {
    auto connection = pool_.acquire();
    return inTransaction<nlohmann::json>(*connection, false, [&] { return body(*connection); });
  }

  // Starts a session (or continues `sessionId` on refresh) and returns the
  // token answer.
  ApiResult<nlohmann::json> issueSession(PgConnection& db, const std::string& userId,
                                         const std::string& method,
                                         std::optional<std::string> sessionId = std::nullopt,
                                         std::optional<std::string> parentToken = std::nullopt) {
    // Without a session id this is a fresh sign-in: a session row is created and the user's
    // sign-in time set. With one it is a refresh, which just touches the existing session and
    // leaves last_sign_in_at alone.
    if (!sessionId) {
      auto session =
          db.exec("INSERT INTO auth.sessions (user_id) VALUES ($1) RETURNING id", {userId});
      if (!session.ok()) return databaseError(session);
      sessionId = std::string(session.get(0, 0));
      auto signedIn =
          db.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", {userId});
      if (!signedIn.ok()) return databaseError(signedIn);
    } else {
      auto touched =
          db.exec("UPDATE auth.sessions SET updated_at = now() WHERE id = $1", {*sessionId});
      if (!touched.ok()) return databaseError(touched);
    }
    // On a refresh, parent names the token that was just spent, linking the tokens of a session
    // into a chain; on a sign-in it stays NULL.
    std::string refreshToken = randomToken(24);
    auto stored = db.exec(
        "INSERT INTO auth.refresh_tokens (token, user_id, session_id, parent) "
        "VALUES ($1, $2, $3, $4)",
        {refreshToken, userId, *sessionId, parentToken});
    if (!stored.ok()) return databaseError(stored);
    // Read after the updates above, so the user object in the answer already shows the new
    // last_sign_in_at.
    auto userRow = db.exec(userQuery("u.id = $1"), {userId});
    if (!userRow.ok() || userRow.rows() != 1) return databaseError(userRow);
    auto user = nlohmann::json::parse(userRow.get(0, 0));

    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // Asked once and used three times, so the exp claim, expires_in and expires_at agree. With now
    // = 1000 and a lifetime of 3600, both exp and expires_at are 4600.
    const int expiry = tokens_->lifetimeFor(userId);
    // sub and session_id are the claims requireUser reads back to find the user and the session.
    // Email and metadata are copies from the moment of signing; a later change shows up in newly
    // issued tokens, while getUser reads the current row.
    nlohmann::json claims = {
        {"iss", context_.publicBaseUrl + "/auth/v1"},
        {"sub", userId},
        {"aud", "authenticated"},
        {"exp", now + expiry},
        {"iat", now},
        {"email", user["email"]},
        {"phone", ""},
        {"app_metadata", user["app_metadata"]},
        {"user_metadata", user["user_metadata"]},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", nlohmann::json::array({{{"method", method}, {"timestamp", now}}})},
        {"session_id", *sessionId},
        {"is_anonymous", false}};
    return nlohmann::json{{"access_token", jwt_.sign(claims)},
                          {"token_type", "bearer"},
                          {"expires_in", expiry},
                          {"expires_at", now + expiry},
                          {"refresh_token", refreshToken},
                          {"user", user}};
  }

  // Cheap checks on the input come first, so a malformed request costs neither a connection nor a
  // bcrypt run. The address is trimmed and lowered because later lookups compare it for equality
  // in that form.
  ApiResult<nlohmann::json> signUp(const nlohmann::json& body) {
    std::string email = lower(trim(stringField(body, "email")));
    std::string password = stringField(body, "password");
    nlohmann::json data =
        body.contains("data") && body["data"].is_object() ? body["data"] : nlohmann::json::object();
    if (email.empty())
      return authError(400, "validation_failed", "To signup, please provide your email");
    if (!plausibleEmail(email)) {
      return authError(400, "email_address_invalid",
                       "Unable to validate email address: invalid format");
    }
    if (password.empty())
      return authError(400, "validation_failed", "Signup requires a valid password");
    if (password.size() < kMinPasswordLength) return weakPassword();
    // Set after the client's data was taken over, so a value the client sent under this name is
    // overwritten.
    data["email_verified"] = true;
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      // Confirmed at once: the devstack sends no confirmation mail, so a
      // fresh account can write its profile row right away.
      auto inserted = db.exec(
          "INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, "
          "email_confirmed_at, confirmation_sent_at) "
          "VALUES ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), $3::jsonb, now(), "
          "now()) ON CONFLICT (email) DO NOTHING RETURNING id",
          {email, password, data.dump()});
      if (!inserted.ok()) return databaseError(inserted);
      // ON CONFLICT DO NOTHING returns no row when the address is taken. That answers the question
      // within the insert itself, so two simultaneous sign-ups for one address cannot both
      // succeed.
      if (inserted.rows() == 0)
        return authError(422, "user_already_exists", "User already registered");
      return issueSession(db, std::string(inserted.get(0, 0)), "password");
    });
  }

  ApiResult<nlohmann::json> passwordGrant(const nlohmann::json& body) {
    std::string email = lower(trim(stringField(body, "email")));
    std::string password = stringField(body, "password");
    if (email.empty()) return authError(400, "validation_failed", "missing email or phone");
    // Repeated failures for one address are throttled whatever the next
    // password is, so guessing costs time; unknown addresses alike, so the
    // throttle tells nothing about who has an account.
    if (!failedLogins_.allows(email)) return overRequestRateLimit();
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      // Fetched before the lookup for known and unknown addresses alike, so making it the first
      // time delays either kind of request.
      auto decoy = decoyHash(db);
      if (!decoy) return decoy.error();
      // One bcrypt check whether or not the address has an account (a decoy
      // hash stands in, also for an account without a password; its
      // password is random and never leaves this process), so the answer
      // takes as long either way.
      auto found = db.exec(
          "SELECT u.id, u.email_confirmed_at IS NOT NULL, "
          "coalesce(u.encrypted_password, $3) = extensions.crypt($2, "
          "coalesce(u.encrypted_password, $3)) "
          "FROM (SELECT 1) AS one LEFT JOIN auth.users u ON u.email = $1",
          {email, password, decoy.value()});
      if (!found.ok()) return databaseError(found);
      // The LEFT JOIN from a one-row table yields one row even for an unknown address, with a NULL
      // id. The id has to be tested along with the comparison, since an account must exist and its
      // password match; both failures give the same answer.
      if (found.isNull(0, 0) || found.get(0, 2) != "t") {
        failedLogins_.take(email);
        return authError(400, "invalid_credentials", "Invalid login credentials");
      }
      // Tested after the password, so the unconfirmed state is revealed just to a caller who knows
      // the password.
      if (found.get(0, 1) != "t")
        return authError(400, "email_not_confirmed", "Email not confirmed");
      return issueSession(db, std::string(found.get(0, 0)), "password");
    });
  }

  // A bcrypt hash of a random password, made once, to check passwords of
  // unknown addresses against.
  ApiResult<std::string> decoyHash(PgConnection& db) {
    // The lock is held across the database call, so simultaneous first callers wait and share one
    // hash. After a failure decoyHash_ is still empty and the next call tries again. The bcrypt
    // cost of 10 has to match the one used in signUp and updateUser, or the decoy check would take
    // a different time from a real one.
    std::lock_guard lock(decoyMutex_);
    if (decoyHash_.empty()) {
      auto made =
          db.exec("SELECT extensions.crypt($1, extensions.gen_salt('bf', 10))", {linkToken()});
      if (!made.ok()) return databaseError(made);
      decoyHash_ = made.get(0, 0);
    }
    return decoyHash_;
  }

  // Exchanges a refresh token for a new one, each usable once. The token row is marked revoked
  // rather than deleted, because a second use can be recognised only while the row is still there.
  ApiResult<nlohmann::json> refreshGrant(const nlohmann::json& body) {
    std::string token = stringField(body, "refresh_token");
    if (token.empty()) return authError(400, "validation_failed", "refresh_token required");
    // Takes the connection itself instead of calling transaction(), because the clean-up after a
    // reuse runs on it once the transaction has returned.
    auto connection = pool_.acquire();
    bool reused = false;
    std::string reusedBy;
    auto result =
        inTransaction<nlohmann::json>(*connection, false, [&]() -> ApiResult<nlohmann::json> {
          auto& db = *connection;
          // FOR UPDATE OF r locks the token row. At PostgreSQL's default isolation level, a second
          // request with the same token waits for the first, then reads revoked as true and is
          // handled as a reuse, so one token cannot produce two successors.
          auto found = db.exec(
              "SELECT r.user_id, r.session_id, r.revoked, s.not_after IS NOT NULL AND s.not_after "
              "< now() "
              "FROM auth.refresh_tokens r JOIN auth.sessions s ON s.id = r.session_id "
              "WHERE r.token = $1 FOR UPDATE OF r",
              {token});
          if (!found.ok()) return databaseError(found);
          if (found.rows() == 0) {
            return authError(400, "refresh_token_not_found",
                             "Invalid Refresh Token: Refresh Token Not Found");
          }
          std::string userId(found.get(0, 0));
          std::string sessionId(found.get(0, 1));
          // Looked at before the expiry, so a spent token counts as reuse even when its session
          // has run out. The flags carry the finding out of the lambda; the error alone ends the
          // work inside.
          if (found.get(0, 2) == "t") {
            reused = true;
            reusedBy = userId;
            return authError(400, "refresh_token_already_used",
                             "Invalid Refresh Token: Already Used");
          }
          // A session whose not_after is NULL has no end date, and the query then yields false.
          if (found.get(0, 3) == "t") {
            return authError(400, "session_expired", "Invalid Refresh Token: Session Expired");
          }
          // The old token is revoked and its successor stored inside one transaction.
          // recordRefresh comes before issueSession, which asks the same policy object for the
          // lifetime of the new token.
          auto revoked = db.exec(
              "UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE token = $1",
              {token});
          if (!revoked.ok()) return databaseError(revoked);
          tokens_->recordRefresh(userId);
          return issueSession(db, userId, "password", sessionId, token);
        });
    if (reused) {
      // A revoked token presented again means it leaked or was copied: end
      // the whole session, as GoTrue's reuse detection does.
      tokens_->recordReuse(reusedBy);
      std::fprintf(stderr,
                   "devstack-server: a spent refresh token was presented again; "
                   "ended the session of user %s\n",
                   reusedBy.c_str());
      // Runs after inTransaction has returned, as a statement of its own, so it is not part of the
      // transaction that ended with the error. The session is found through the spent token's row,
      // and the caller still receives the "already used" error.
      connection->exec(
          "DELETE FROM auth.sessions WHERE id = (SELECT session_id FROM auth.refresh_tokens "
          "WHERE token = $1)",
          {token});
    }
    return result;
  }

  // Records a one-time code and link token for `userId` and puts the mail in
  // the outbox.
  ApiResult<nlohmann::json> mail(PgConnection& db, const std::string& userId,
                                 const std::string& recipient, const Mail& kind,
                                 const std::string& redirect) {
    std::string code = sixDigitCode();
    std::string token = linkToken();
    // Earlier unused tokens of the same kind are retired first, so just the newest mail of a kind
    // works for a user. Tokens of other kinds stay valid: a recovery mail does not cancel a
    // pending change of address.
    auto retired = db.exec(
        "UPDATE auth.one_time_tokens SET used_at = now() WHERE user_id = $1 AND token_type = $2 "
        "AND used_at IS NULL",
        {userId, std::string(kind.tokenType)});
    if (!retired.ok()) return databaseError(retired);
    // Two hashes allow two ways in: the link token is hashed alone, the code together with the
    // recipient. Six digits repeat across users, so the address is what makes the code's hash
    // specific. verify builds the same email + code string, hence the address must be trimmed and
    // lowered on both sides.
    auto stored = db.exec(
        "INSERT INTO auth.one_time_tokens (user_id, token_type, token_hash, code_hash, relates_to) "
        "VALUES ($1, $2, $3, $4, $5)",
        {userId, std::string(kind.tokenType), sha256Hex(token), sha256Hex(recipient + code),
         recipient});
    if (!stored.ok()) return databaseError(stored);
    std::string link =
        context_.publicBaseUrl + "/auth/v1/verify?token=" + token + "&type=" + kind.linkType;
    // Escaped so that a '&' or '?' inside the address does not split the link's own query. The
    // target is not judged here; verifyLink does that when the link is opened.
    if (!redirect.empty()) link += "&redirect_to=" + urlEncode(redirect);
    std::string text = std::string(kind.text) + "\n" + link + "\n" + code + "\n";
    auto queued = db.exec(
        "INSERT INTO auth.outbox (recipient, kind, subject, body, link, code) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {recipient, std::string(kind.tokenType), std::string(kind.subject), text, link, code});
    if (!queued.ok()) return databaseError(queued);
    // Charged after the outbox insert succeeded, so a database error does not make the address
    // wait a minute for a mail that was not queued.
    mailsPerAddress_.take(recipient);
    return nlohmann::json::object();
  }

  // The limits in front of every mail: per client, and one mail a minute per
  // address, as the hosted service allows.
  std::optional<ApiError> refuseMail(const HttpRequest& request, const std::string& email) {
    // The client's allowance is spent here even if the address test then refuses. The address's
    // allowance is merely looked at; mail spends it, or recover when there is no account.
    if (!mailsPerClient_.take(clientAddress(request))) return overRequestRateLimit();
    if (int wait = mailsPerAddress_.secondsUntilAllowed(email); wait > 0) {
      return overEmailSendRateLimit(wait);
    }
    return std::nullopt;
  }

  ApiResult<nlohmann::json> sendOtp(const HttpRequest& request, const nlohmann::json& body,
                                    const std::string& redirect) {
    std::string email = lower(trim(stringField(body, "email")));
    if (email.empty()) return authError(400, "validation_failed", "missing email or phone");
    if (!plausibleEmail(email)) {
      return authError(400, "email_address_invalid",
                       "Unable to validate email address: invalid format");
    }
    if (auto refused = refuseMail(request, email)) return *refused;
    // Just a literal false switches account creation off; a missing field or a value of another
    // type leaves it on.
    bool createUser = !body.contains("create_user") || body["create_user"] != false;
    nlohmann::json data =
        body.contains("data") && body["data"].is_object() ? body["data"] : nlohmann::json::object();
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      auto found = db.exec(
          "SELECT id, email_confirmed_at IS NOT NULL FROM auth.users WHERE email = $1", {email});
      if (!found.ok()) return databaseError(found);
      // An account whose address is still unconfirmed gets the confirmation mail again rather than
      // a magic link; the stored token type follows from that choice.
      if (found.rows() == 1) {
        bool confirmed = found.get(0, 1) == "t";
        return mail(db, std::string(found.get(0, 0)), email,
                    confirmed ? kMagicLink : kConfirmSignup, redirect);
      }
      if (!createUser) return authError(422, "otp_disabled", "Signups not allowed for otp");
      // The new account has no password and no confirmation time yet. Redeeming the mailed code or
      // link sets the latter in consume.
      auto created = db.exec(
          "INSERT INTO auth.users (email, raw_user_meta_data, confirmation_sent_at) "
          "VALUES ($1, $2::jsonb, now()) RETURNING id",
          {email, data.dump()});
      if (!created.ok()) return databaseError(created);
      return mail(db, std::string(created.get(0, 0)), email, kConfirmSignup, redirect);
    });
  }

  // Maps the type a client names to the stored token types it may redeem. "email" covers two,
  // since somebody typing a code cannot know whether sendOtp sent a magic link or a confirmation.
  // An empty list means an unknown type, which consume refuses and countWrongCode ignores.
  static std::vector<std::string> tokenTypesFor(const std::string& type) {
    if (type == "email") return {"magiclink", "confirmation"};
    if (type == "magiclink") return {"magiclink"};
    if (type == "signup" || type == "invite") return {"confirmation"};
    if (type == "recovery") return {"recovery"};
    if (type == "email_change") return {"email_change"};
    return {};
  }

  // Consumes a one-time token, found by the hash of its code or of its link
  // token (`column`), and signs its user in.
  ApiResult<nlohmann::json> consume(const std::string& type, const char* column,
                                    const std::string& hash) {
    auto types = tokenTypesFor(type);
    if (types.empty())
      return authError(400, "validation_failed", "Verify requires a verification type");
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      // Finding and spending the token is one statement, with the chosen row locked, so a token is
      // not handed out as unused twice. The column name is pasted into the SQL and must be one of
      // the fixed names the callers pass; the hash, types and lifetime travel as parameters.
      auto found =
          db.exec(std::string("UPDATE auth.one_time_tokens SET used_at = now() WHERE id = ("
                              "  SELECT id FROM auth.one_time_tokens WHERE ") +
                      column +
                      " = $1 AND token_type = ANY($2::text[])"
                      "  AND used_at IS NULL AND created_at > now() - $3::interval"
                      "  ORDER BY created_at DESC LIMIT 1 FOR UPDATE) "
                      "RETURNING user_id, token_type, relates_to",
                  {hash, typeArray(types), std::string(kOtpLifetime)});
      if (!found.ok()) return databaseError(found);
      // Unknown, already used and too old all look the same here, no row, and get one common
      // answer.
      if (found.rows() == 0) return invalidOtp();
      std::string userId(found.get(0, 0));
      std::string tokenType(found.get(0, 1));
      std::string relatesTo(found.get(0, 2));
      // Holding the mailed token proves control of the address, so the account becomes confirmed;
      // coalesce keeps an earlier confirmation time. For a change of address this is the moment
      // the new email, kept in relates_to, replaces the old one.
      auto confirmed = db.exec(
          "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
          "email = CASE WHEN $2 = 'email_change' THEN $3 ELSE email END, updated_at = now(), "
          "raw_user_meta_data = raw_user_meta_data || '{\"email_verified\": true}' WHERE id = $1",
          {userId, tokenType, relatesTo});
      if (!confirmed.ok()) {
        // 23505 is PostgreSQL's unique violation: another account took the address between the
        // sending of the mail and its use.
        if (confirmed.sqlState() == "23505") {
          return authError(422, "email_exists",
                           "A user with this email address has already been registered");
        }
        return databaseError(confirmed);
      }
      return issueSession(db, userId, "otp");
    });
  }

  static std::string typeArray(const std::vector<std::string>& types) {
    std::string out = "{";
    // Builds a PostgreSQL array literal: "magiclink" and "confirmation" give
    // "{magiclink,confirmation}". The size is 1 while just the brace is there, so the first entry
    // gets no comma. Nothing is quoted, so entries must be plain words, as those from
    // tokenTypesFor are.
    for (const auto& type : types) out += (out.size() > 1 ? "," : "") + type;
    return out + "}";
  }

  // A wrong code counts against the live codes of its address; the fifth
  // retires them, so the right code no longer works either and a new mail
  // is needed.
  void countWrongCode(const std::string& email, const std::string& type) {
    auto types = tokenTypesFor(type);
    if (types.empty()) return;
    // A connection of its own, since the transaction of the failed consume is over by now and the
    // count must be kept although that request fails.
    auto connection = pool_.acquire();
    // Inside SET, failed_attempts still means the old value, so the test adds 1 itself: at 4
    // earlier failures, 4 + 1 >= 5 retires the code with this try. Doing it in one UPDATE keeps
    // simultaneous wrong tries from overwriting each other's count.
    connection->exec(
        "UPDATE auth.one_time_tokens SET failed_attempts = failed_attempts + 1, "
        "used_at = CASE WHEN failed_attempts + 1 >= $3::int THEN now() ELSE used_at END "
        "WHERE relates_to = $1 AND token_type = ANY($2::text[]) AND used_at IS NULL",
        {email, typeArray(types), std::to_string(kMaxCodeTries)});
  }

  ApiResult<nlohmann::json> verify(const HttpRequest& request, const nlohmann::json& body) {
    if (!verifiesPerClient_.take(clientAddress(request))) return overRequestRateLimit();
    std::string type = stringField(body, "type");
    // If a link token is given it wins, and address and code are not looked at. It is lowered to
    // match the hex text that was hashed when the mail was written.
    std::string token = lower(stringField(body, "token_hash"));
    if (!token.empty()) return consume(type, "token_hash", sha256Hex(token));
    std::string email = lower(trim(stringField(body, "email")));
    std::string code = trim(stringField(body, "token"));
    if (email.empty() || code.empty()) {
      return authError(400, "validation_failed",
                       "Only an email address or phone number should be provided on verify");
    }
    // Applies to codes alone: six digits can be guessed from many clients at once, so the address
    // needs a limit besides the one per client.
    if (!verifiesPerAddress_.take(email)) return overRequestRateLimit();
    auto session = consume(type, "code_hash", sha256Hex(email + code));
    // Just a code that matched nothing counts as a wrong try; a database error or an unknown type
    // does not use up the user's attempts.
    if (!session && session.error().code == "otp_expired") countWrongCode(email, type);
    return session;
  }

  // The link in a mail: verifies and redirects with the session in the
  // fragment (implicit flow), or with the error there.
  HttpResponse verifyLink(const HttpRequest& request, const Target& target) {
    std::string redirect = queryValue(target.query, "redirect_to").value_or("");
    // Settled before the token is looked at, because the error outcome is sent to the same place.
    // A missing redirect_to is not an allowed address either and leads to the site address.
    if (!allowedRedirect(redirect)) redirect = context_.publicBaseUrl + "/";
    std::string type = queryValue(target.query, "type").value_or("");
    // Starts out as the rate limit error and is replaced when the client may proceed, so a refusal
    // takes the same redirect path as other failures.
    ApiResult<nlohmann::json> session = overRequestRateLimit();
    if (verifiesPerClient_.take(clientAddress(request))) {
      session = consume(type, "token_hash",
                        sha256Hex(lower(queryValue(target.query, "token").value_or(""))));
    }
    std::string fragment;
    if (session) {
      const auto& s = session.value();
      // The tokens go into the fragment, which browsers do not send to the server with the
      // request. They consist of URL-safe characters and need no escaping, unlike the type, which
      // comes from the query.
      fragment = "access_token=" + s["access_token"].get<std::string>() +
                 "&expires_at=" + std::to_string(s["expires_at"].get<long long>()) +
                 "&expires_in=" + std::to_string(s["expires_in"].get<long long>()) +
                 "&refresh_token=" + s["refresh_token"].get<std::string>() +
                 "&token_type=bearer&type=" + urlEncode(type);
    } else {
      // The hosted service words a dead link this way (a code typed in gets
      // the shorter "Token has expired or is invalid").
      const bool dead = session.error().code == "otp_expired";
      fragment = "error=access_denied&error_code=" + session.error().code + "&error_description=" +
                 urlEncode(dead ? "Email link is invalid or has expired" : session.error().message);
    }
    // 303 makes the browser fetch the target with GET.
    auto response = emptyResponse(request, 303);
    response.set(http::field::location, redirect + "#" + fragment);
    return response;
  }

  ApiResult<nlohmann::json> recover(const HttpRequest& request, const nlohmann::json& body,
                                    const std::string& redirect) {
    std::string email = lower(trim(stringField(body, "email")));
    if (email.empty())
      return authError(400, "validation_failed", "Password recovery requires an email");
    if (auto refused = refuseMail(request, email)) return *refused;
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      // The UPDATE both stamps the time and looks the account up: RETURNING yields the id, or no
      // row when the address is unknown.
      auto found = db.exec(
          "UPDATE auth.users SET recovery_sent_at = now() WHERE email = $1 RETURNING id", {email});
      if (!found.ok()) return databaseError(found);
      // The same answer, limits included, whether or not the address has an
      // account.
      if (found.rows() == 0) {
        // Spends the address's allowance as mail would have done. Without it, a second request
        // within the minute would be refused for existing accounts only and so tell them apart.
        mailsPerAddress_.take(email);
        return nlohmann::json::object();
      }
      return mail(db, std::string(found.get(0, 0)), email, kRecovery, redirect);
    });
  }

  // sessionId is empty when the token has no session_id claim. The callers' conditions then behave
  // differently: `<> ''` matches all the user's sessions, `= ''` matches none.
  struct Bearer {
    std::string userId;
    std::string sessionId;
  };

  // The signed-in caller of /user and /logout, checked as GoTrue checks it:
  // a valid token, a user that still exists, a session that was not ended.
  ApiResult<Bearer> requireUser(const HttpRequest& request, PgConnection& db) {
    auto token = bearerToken(request);
    if (!token)
      return authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    // The signature and expiry come first; claims are not read until the token has passed.
    auto verified = jwt_.verify(*token);
    if (!verified.claims) {
      return authError(
          403, "bad_jwt",
          verified.failure == Jwt::Failure::expired
              ? "invalid JWT: unable to parse or verify signature, token has invalid claims: token "
                "is expired"
              : "invalid JWT: unable to parse or verify signature, signature is invalid");
    }
    const auto& claims = *verified.claims;
    std::string sub = claimText(claims, "sub");
    if (sub.empty()) return authError(403, "bad_jwt", "invalid claim: missing sub claim");
    std::string sessionId = claimText(claims, "session_id");
    // The ids are compared as text, so a claim that is not a well-formed id simply matches nothing
    // instead of raising a cast error. The query has no FROM and returns one row of two booleans,
    // so both reads below are valid. A token without a session claim passes the second test.
    auto found = db.exec(
        "SELECT EXISTS (SELECT 1 FROM auth.users WHERE id::text = $1), "
        "$2 = '' OR EXISTS (SELECT 1 FROM auth.sessions WHERE id::text = $2)",
        {sub, sessionId});
    if (!found.ok()) return databaseError(found);
    if (found.get(0, 0) != "t") {
      return authError(403, "user_not_found", "User from sub claim in JWT does not exist");
    }
    if (found.get(0, 1) != "t") {
      return authError(403, "session_not_found",
                       "Session from session_id claim in JWT does not exist");
    }
    return Bearer{sub, sessionId};
  }

  ApiResult<nlohmann::json> getUser(const HttpRequest& request) {
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      auto caller = requireUser(request, db);
      if (!caller) return caller.error();
      auto user = db.exec(userQuery("u.id::text = $1"), {caller->userId});
      if (!user.ok() || user.rows() != 1) return databaseError(user);
      return nlohmann::json::parse(user.get(0, 0));
    });
  }

  // Applies whichever of password, data and email are present, in that order and within one
  // transaction, then returns the user as the database now holds it.
  ApiResult<nlohmann::json> updateUser(const HttpRequest& request, const nlohmann::json& body,
                                       const std::string& redirect) {
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      auto caller = requireUser(request, db);
      if (!caller) return caller.error();
      const std::string& id = caller->userId;
      if (body.contains("password")) {
        if (!body["password"].is_string())
          return authError(400, "validation_failed", "Password must be a string");
        std::string password = body["password"].get<std::string>();
        if (password.size() < kMinPasswordLength) return weakPassword();
        // crypt with the stored hash as salt repeats the original computation, so equality means
        // the same password. An account without one yields false and may set its first password.
        auto same = db.exec(
            "SELECT encrypted_password IS NOT NULL AND "
            "encrypted_password = extensions.crypt($2, encrypted_password) "
            "FROM auth.users WHERE id::text = $1",
            {id, password});
        if (!same.ok()) return databaseError(same);
        if (same.get(0, 0) == "t") {
          return authError(422, "same_password",
                           "New password should be different from the old password.");
        }
        auto changed = db.exec(
            "UPDATE auth.users SET encrypted_password = extensions.crypt($2, "
            "extensions.gen_salt('bf', 10)), updated_at = now() WHERE id::text = $1",
            {id, password});
        if (!changed.ok()) return databaseError(changed);
        // A new password ends every other session of the account (and their
        // refresh tokens with them): whoever knew the old one is signed out.
        auto others =
            db.exec("DELETE FROM auth.sessions WHERE user_id::text = $1 AND id::text <> $2",
                    {id, caller->sessionId});
        if (!others.ok()) return databaseError(others);
      }
      if (body.contains("data")) {
        // A worked case of the merge: stored {"a":1,"b":2} with a request of {"b":null,"c":3}
        // first becomes {"a":1,"b":null,"c":3}, then loses "b" and ends as {"a":1,"c":3}. Keys the
        // request does not name are kept.
        if (!body["data"].is_object())
          return authError(400, "validation_failed", "data must be an object");
        // Keys set to null are removed, as GoTrue merges metadata.
        auto merged = db.exec(
            "UPDATE auth.users SET raw_user_meta_data = (raw_user_meta_data || $2::jsonb) - "
            "ARRAY(SELECT key FROM jsonb_each($2::jsonb) WHERE value = 'null'::jsonb), "
            "updated_at = now() WHERE id::text = $1",
            {id, body["data"].dump()});
        if (!merged.ok()) return databaseError(merged);
      }
      if (body.contains("email")) {
        std::string email =
            body["email"].is_string() ? lower(trim(body["email"].get<std::string>())) : "";
        if (!plausibleEmail(email)) {
          return authError(400, "email_address_invalid",
                           "Unable to validate email address: invalid format");
        }
        // Three outcomes: no row means the address is free and a mail is sent; a row reading "t"
        // is the caller's own address and nothing happens; a row reading "f" belongs to somebody
        // else and is refused.
        auto taken = db.exec("SELECT id::text = $2 FROM auth.users WHERE email = $1", {email, id});
        if (!taken.ok()) return databaseError(taken);
        if (taken.rows() == 1 && taken.get(0, 0) != "t") {
          return authError(422, "email_exists",
                           "A user with this email address has already been registered");
        }
        if (taken.rows() == 0) {
          // The user row keeps its old email here; the mail goes to the new address, and consume
          // makes the switch once that mail is answered. Until then the query below reports the
          // pending address as new_email.
          auto sent = mail(db, id, email, kEmailChange, redirect);
          if (!sent) return sent.error();
        }
      }
      auto user = db.exec(userQuery("u.id::text = $1"), {id});
      if (!user.ok() || user.rows() != 1) return databaseError(user);
      return nlohmann::json::parse(user.get(0, 0));
    });
  }

  // "global" ends all sessions of the user, "local" the calling one, "others" all but the calling
  // one. An unknown scope is refused before the database is touched, so a typing error cannot fall
  // through to one of the wider deletions.
  ApiResult<nlohmann::json> logout(const HttpRequest& request, const std::string& scope) {
    if (scope != "global" && scope != "local" && scope != "others") {
      return authError(400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
    }
    return transaction([&](PgConnection& db) -> ApiResult<nlohmann::json> {
      auto caller = requireUser(request, db);
      if (!caller) return caller.error();
      std::string sql = "DELETE FROM auth.sessions WHERE user_id::text = $1";
      PgParams params{caller->userId};
      // The second parameter is added together with the text that uses $2, since PostgreSQL
      // rejects a statement given more parameters than it has placeholders.
      if (scope != "global") {
        sql += scope == "local" ? " AND id::text = $2" : " AND id::text <> $2";
        params.emplace_back(caller->sessionId);
      }
      auto ended = db.exec(sql, params);
      if (!ended.ok()) return databaseError(ended);
      return nlohmann::json::object();
    });
  }

  const ServerContext& context_;
  const Jwt& jwt_;
  PgPool& pool_;
  std::shared_ptr<TokenPolicy> tokens_;
  // Guards decoyHash_, which is filled on first use and then kept for the life of this object.
  std::mutex decoyMutex_;
  std::string decoyHash_;
  // Limits of the hosted service's kind. Per client: 30 mails and 30
  // verifications at once, then one each per ten seconds. Per address: one
  // mail a minute, 30 verifications at once then one per ten seconds, and
  // after ten failed sign-ins one more try per 90 seconds.
  RateLimit mailsPerClient_{30, 0.1};
  // The arguments are the burst and the refill per second: one mail at once, then 1/60 of a mail
  // each second. Its wait is what overEmailSendRateLimit reports.
  RateLimit mailsPerAddress_{1, 1.0 / 60};
  RateLimit verifiesPerClient_{30, 0.1};
  RateLimit verifiesPerAddress_{30, 0.1};
  // Charged by passwordGrant for failures alone, under the normalised address, so different
  // spellings of its letter case share one allowance.
  RateLimit failedLogins_{10, 1.0 / 90};
};

}  // namespace

// The context, the Jwt and the pool must live as long as the returned handler or a copy of it
// does, since the object inside refers to them.
RequestHandler makeAuthApi(const ServerContext& context, const Jwt& jwt, PgPool& pool,
                           std::shared_ptr<TokenPolicy> tokens) {
  auto api = std::make_shared<AuthApi>(context, jwt, pool, std::move(tokens));
  // The object holds a mutex and cannot be copied, so the lambda captures a shared pointer; copies
  // of the handler then share one set of limits and one decoy hash.
  return [api](const HttpRequest& request) { return (*api)(request); };
}

}  // namespace devstack::auth
