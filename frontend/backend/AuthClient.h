#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/HttpTransport.h"
#include "frontend/backend/Json.h"
#include "frontend/backend/KeyValueStore.h"
#include "frontend/backend/Session.h"
#include "frontend/backend/Settings.h"
#include "frontend/runtime/Completion.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Scope.h"

namespace kestrova {

// The Auth service (/auth/v1) and the session it issues. The session is kept
// in the key-value store under "sb-{project reference}-auth-token", refreshed
// in the background before it expires, and never written anywhere else: no
// message of this class contains a token.
//
// Windows over one data folder share the stored session: each follows what
// the others store (a sign-in, a sign-out, refreshed tokens), and they take
// turns to refresh it under a lock shared through the storage.
class AuthClient {
 public:
  // How long before expiry a token is refreshed, and how often that is checked.
  static constexpr std::int64_t kRefreshMarginSeconds = 90;
  static constexpr Loop::Duration kRefreshTick{30000};
  // How often a window waiting for another one's refresh looks again.
  static constexpr Loop::Duration kRefreshLockRetry{100};

  AuthClient(const Settings& settings, HttpTransport& http, KeyValueStore& storage);
  ~AuthClient();
  AuthClient(const AuthClient&) = delete;
  AuthClient& operator=(const AuthClient&) = delete;

  const std::string& storageKey() const { return storageKey_; }

  // The stored session, refreshed first when it expires within the margin;
  // none when signed out. A failed refresh reports its error.
  Task<Result<std::optional<Session>>> getSession();

  Task<Result<AuthResponse>> signInWithPassword(std::string email, std::string password);
  // E-mails a one-time sign-in link (and code); no session comes back.
  Task<Result<void>> signInWithOtp(std::string email, std::string emailRedirectTo,
                                   bool shouldCreateUser = true);
  Task<Result<AuthResponse>> verifyOtp(std::string email, std::string token, std::string type);
  Task<Result<AuthResponse>> signUp(std::string email, std::string password, Json data);
  // Always ends the local session; the service is told when it can be.
  Task<Result<void>> signOut();
  Task<Result<void>> resetPasswordForEmail(std::string email, std::string redirectTo);
  Task<Result<AuthUser>> updateUser(Json attributes);
  // The user the service knows for this access token (GET /user with it): how
  // tokens that arrive from outside, in a mailed link, are checked before
  // they are kept.
  Task<Result<AuthUser>> getUser(std::string accessToken);
  // Keeps a session that arrived from outside, once checked, as if the
  // service had just issued it here.
  void setSession(Session session) { saveSession(std::move(session)); }

  // Trades the refresh token for a new session. Only one exchange runs at a
  // time, in this window and in every other over the same storage; callers
  // arriving meanwhile share its outcome, and a window that finds another one
  // refreshed first takes up the tokens it stored instead.
  Task<Result<Session>> refreshSession();

  // Called with the access token whenever it changes, and with the public key
  // when the session ends.
  void onAccessTokenChanged(std::function<void(const std::string&)> listener);

  // Called when another window changed the stored session (signed in, signed
  // out, refreshed it): with the session now kept, none when signed out.
  void onSessionChangedElsewhere(std::function<void(const std::optional<Session>&)> listener);

  // The bearer for a data request: the session's access token, else the key.
  Task<std::string> bearer();

  // Seconds since the Unix epoch on the UI loop's clock (tests move it).
  std::int64_t nowSeconds() const;

 private:
  HttpRequest request(std::string method, std::string pathAndQuery, std::optional<Json> body,
                      const std::string& jwt = {}) const;
  Task<Result<Json>> call(HttpRequest request);
  Task<Result<Session>> exchangeRefreshToken(std::string refreshToken);
  Task<Result<Session>> refreshInTurn(std::string spent);
  void followStoredSession();
  std::optional<Session> readStoredSession();
  AuthResponse takeAuthAnswer(const Json& answer);
  void loadStoredSession();
  void saveSession(Session session);
  void removeSession();
  void tick();

  const Settings& settings_;
  HttpTransport& http_;
  KeyValueStore& storage_;
  Loop& loop_;
  std::string storageKey_;
  std::optional<Session> session_;
  bool loaded_ = false;
  bool refreshing_ = false;
  std::vector<Completer<Result<Session>>> refreshWaiters_;
  std::vector<std::function<void(const std::string&)>> tokenListeners_;
  std::vector<std::function<void(const std::optional<Session>&)>> sessionListeners_;
  std::int64_t wallAtStart_;
  Loop::Clock::time_point loopAtStart_;
  TimerId ticker_ = 0;
  Subscription storageWatch_;
  Scope background_;
};

// auth-js's reading of an Auth error body: msg, message, error_description or
// error, whichever comes first, else the text itself.
Error authError(const HttpResponse& response);

}  // namespace kestrova
