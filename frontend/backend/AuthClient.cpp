/*
 * Talks to the Auth service and keeps one session in step across memory, storage and listeners.
 * Public calls build a request and send it through `call`; sign-in, sign-up and code checks pass
 * the answer to `takeAuthAnswer`, which saves any session in it. The stored session is read on
 * first use, and later changes by other windows arrive through `followStoredSession`. Refreshes
 * wanted by `getSession`, the ticker or a caller meet in `refreshSession`, which runs one at a
 * time in this window, while `refreshInTurn` orders the windows among themselves.
 */
#include "frontend/backend/AuthClient.h"

#include <chrono>
#include <cstdio>

#include "frontend/backend/SearchParams.h"

namespace kestrova {

namespace {

constexpr const char* kClientInfo = "kestrova-desktop/1.5.0";

Json securityBlock() {
  // The official client sends an empty block when no captcha is in use.
  return Json{{"gotrue_meta_security", Json::object()}};
}

// The address is encoded so that an `&` of its own stays inside the value; an empty one adds no
// parameter.
std::string withRedirect(std::string path, const std::string& redirectTo) {
  if (redirectTo.empty()) return path;
  return path + "?redirect_to=" + formEncode(redirectTo);
}

// Failures that say nothing about the refresh token itself. After one of these the session is kept
// and a later tick tries again; another status, such as 400, ends it.
bool retryable(const Error& error) {
  return error.status == 0 || error.status == 502 || error.status == 503 || error.status == 504;
}

}  // namespace

Error authError(const HttpResponse& response) {
  // The raw body is the starting message, so an answer that isn't JSON still shows its text.
  Error error{response.body, response.status, {}};
  auto body = Json::parse(response.body, nullptr, false);
  if (body.is_object()) {
    // Empty strings are passed over: `{"msg":"","message":"Bad"}` gives `Bad`.
    for (const char* key : {"msg", "message", "error_description", "error"}) {
      if (auto it = body.find(key);
          it != body.end() && it->is_string() && !it->get<std::string>().empty()) {
        error.message = *it;
        break;
      }
    }
    // A numeric `code`, such as 400, doesn't count, which lets `error_code` supply the name.
    if (auto c = body.find("code"); c != body.end() && c->is_string()) {
      error.code = *c;
    } else if (auto ec = body.find("error_code"); ec != body.end() && ec->is_string()) {
      error.code = *ec;
    }
  }
  if (error.message.empty())
    error.message = "Auth request failed with status " + std::to_string(response.status);
  return error;
}

AuthClient::AuthClient(const Settings& settings, HttpTransport& http, KeyValueStore& storage)
    : settings_(settings),
      http_(http),
      storage_(storage),
      loop_(Loop::current()),
      storageKey_("sb-" + settings.projectReference() + "-auth-token"),
      wallAtStart_(std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count()),
      loopAtStart_(loop_.now()) {
  ticker_ = loop_.setInterval(kRefreshTick, [this] { tick(); });
  // The storage reports other keys too, and those must not touch the session.
  storageWatch_ = storage_.onChangeElsewhere([this](const std::string& key) {
    if (key == storageKey_) followStoredSession();
  });
}

AuthClient::~AuthClient() {
  // The timer's callback holds `this`, so it must not outlive the object.
  loop_.cancel(ticker_);
}

// The wall clock is read once, at construction; from then on only the loop's clock moves the
// result. Started at 1000 with 90.7 s passed, it gives 1090, since the cast drops the fraction.
std::int64_t AuthClient::nowSeconds() const {
  return wallAtStart_ +
         std::chrono::duration_cast<std::chrono::seconds>(loop_.now() - loopAtStart_).count();
}

// Nothing is called at registration, nor when the stored session is first loaded: a listener hears
// only of later changes.
void AuthClient::onAccessTokenChanged(std::function<void(const std::string&)> listener) {
  tokenListeners_.push_back(std::move(listener));
}

HttpRequest AuthClient::request(std::string method, std::string pathAndQuery,
                                std::optional<Json> body, const std::string& jwt) const {
  HttpRequest r;
  r.method = std::move(method);
  r.url = settings_.SupabaseUrl + "/auth/v1/" + pathAndQuery;
  r.headers = {{"apikey", settings_.SupabaseKey},
               {"Authorization", "Bearer " + (jwt.empty() ? settings_.SupabaseKey : jwt)},
               {"X-Client-Info", kClientInfo},
               {"X-Supabase-Api-Version", "2024-01-01"}};
  if (body) {
    r.headers.emplace_back("Content-Type", "application/json;charset=UTF-8");
    r.body = body->dump();
  }
  return r;
}

Task<Result<Json>> AuthClient::call(HttpRequest request) {
  auto response = co_await http_.fetch(std::move(request));
  if (!response) co_return response.error();
  if (response->status < 200 || response->status >= 300) co_return authError(response.value());
  // An empty 2xx answer is a success and becomes `{}`; the parse below would report it as
  // malformed.
  if (response->body.empty()) co_return Json::object();
  auto json = Json::parse(response->body, nullptr, false);
  if (json.is_discarded())
    co_return Error{"Malformed answer from the Auth service", response->status, {}};
  co_return json;
}

void AuthClient::onSessionChangedElsewhere(
    std::function<void(const std::optional<Session>&)> listener) {
  sessionListeners_.push_back(std::move(listener));
}

std::optional<Session> AuthClient::readStoredSession() {
  auto stored = storage_.getItem(storageKey_);
  if (!stored) return std::nullopt;
  return Session::fromJson(Json::parse(*stored, nullptr, false), nowSeconds());
}

void AuthClient::loadStoredSession() {
  if (loaded_) return;
  // `saveSession` and `removeSession` set this too, so a late first load can't replace what they
  // left in memory.
  loaded_ = true;
  session_ = readStoredSession();
  if (!session_ && storage_.getItem(storageKey_)) {
    storage_.removeItem(storageKey_);  // unreadable: treat as signed out
  }
}

void AuthClient::followStoredSession() {
  // Before the first read there is nothing to follow: that read will find it.
  if (!loaded_) return;
  auto stored = readStoredSession();
  // The condition before `?` is "both exist": then their JSON is compared, otherwise the change is
  // ignored only if neither exists.
  if (stored && session_ ? stored->toJson() == session_->toJson() : !stored && !session_) return;
  // A new user record under the same access token skips the token listeners but still reaches the
  // session listeners.
  const bool tokenChanged = !stored || !session_ || stored->access_token != session_->access_token;
  session_ = std::move(stored);
  if (tokenChanged) {
    const std::string& bearer = session_ ? session_->access_token : settings_.SupabaseKey;
    for (auto& listener : tokenListeners_) listener(bearer);
  }
  for (auto& listener : sessionListeners_) listener(session_);
}

// Listeners are told only when the access token differs, so `updateUser`, which saves the same
// token with a new user, wakes none of them. Session listeners are left out, as the change was
// made in this window.
void AuthClient::saveSession(Session session) {
  loaded_ = true;
  storage_.setItem(storageKey_, session.toJson().dump());
  const bool changed = !session_ || session_->access_token != session.access_token;
  session_ = std::move(session);
  if (changed) {
    for (auto& listener : tokenListeners_) listener(session_->access_token);
  }
}

void AuthClient::removeSession() {
  loaded_ = true;
  // Done even with no session in memory, so that nothing stays behind in the storage.
  storage_.removeItem(storageKey_);
  if (!session_) return;
  session_.reset();
  for (auto& listener : tokenListeners_) listener(settings_.SupabaseKey);
}

// Reads three shapes of answer. One with tokens becomes a session and is saved at once; one with a
// `user` member yields that user alone; otherwise the whole answer is read as the user. In the
// last two cases the session kept so far is left as it was.
AuthResponse AuthClient::takeAuthAnswer(const Json& answer) {
  AuthResponse out;
  out.session = Session::fromJson(answer, nowSeconds());
  if (out.session) {
    out.user = out.session->user;
    saveSession(*out.session);
  } else if (answer.contains("user")) {
    out.user = AuthUser::fromJson(answer["user"]);
  } else {
    out.user = AuthUser::fromJson(answer);
  }
  return out;
}

Task<Result<std::optional<Session>>> AuthClient::getSession() {
  loadStoredSession();
  if (!session_) co_return std::optional<Session>();
  // With 91 s left the session is returned as it is; with 90 s left it is refreshed first.
  if (session_->expires_at - nowSeconds() > kRefreshMarginSeconds) co_return session_;
  auto refreshed = co_await refreshSession();
  if (!refreshed) co_return refreshed.error();
  co_return std::optional<Session>(std::move(refreshed.value()));
}

Task<std::string> AuthClient::bearer() {
  auto session = co_await getSession();
  if (session && session.value()) co_return session.value()->access_token;
  // Also reached when the refresh failed: the request then goes out with the public key, and the
  // refresh error isn't passed on.
  co_return settings_.SupabaseKey;
}

Task<Result<Session>> AuthClient::refreshSession() {
  // Callers that arrive during a refresh wait here for its result instead of starting a second
  // exchange.
  if (refreshing_) {
    Completion<Result<Session>> shared(
        [this](Completer<Result<Session>> done) { refreshWaiters_.push_back(done); });
    co_return co_await shared;
  }
  loadStoredSession();
  if (!session_) co_return Error{"Auth session missing!", 400, "session_missing"};
  // Set before the first await, so that a caller running while this one is suspended sees it.
  refreshing_ = true;
  // The token is handed over by value because `session_` can be replaced or cleared while the
  // exchange runs.
  auto result = co_await refreshInTurn(session_->refresh_token);
  refreshing_ = false;
  // The flag is down and the list emptied before the first waiter runs, so a waiter may call
  // `refreshSession` again without changing the list being walked.
  for (auto& waiter : std::exchange(refreshWaiters_, {})) waiter(result);
  co_return result;
}

// A refresh token is good for one exchange. Were two windows to present the
// same one, the service would take the second for a stolen token and end the
// session in both; so they take turns under a shared lock, and the one whose
// turn comes after another's refresh takes up the tokens that one stored.
// The lock is tried rather than awaited, so the UI thread never waits on it.
Task<Result<Session>> AuthClient::refreshInTurn(std::string spent) {
  const Error missing{"Auth session missing!", 400, "session_missing"};
  const std::string lockName = storageKey_ + ".refresh";
  for (;;) {
    auto lock = storage_.tryLock(lockName);
    // The reload has to follow the lock attempt. Done before it, another window could store new
    // tokens in between, and this one would present a token already spent.
    storage_.reload();                 // brings session_ up to what the other windows stored
    if (!session_) co_return missing;  // signed out elsewhere
    // If one window traded R1 for R2, the next one, called with R1, finds R2 here and returns that
    // session without a request.
    if (session_->refresh_token != spent) co_return *session_;  // refreshed elsewhere
    if (!lock) {
      // The checks above run again after each pause, so the wait ends when the other window's
      // tokens appear or the lock comes free.
      co_await sleepFor(kRefreshLockRetry);
      continue;
    }
    auto result = co_await exchangeRefreshToken(spent);
    // The storage may have changed during the request. Saving without another look would undo a
    // sign-out made in another window.
    storage_.reload();
    if (!session_) co_return missing;
    // Another window signed out and in again while the request ran: its
    // session stands, and the one refreshed here is let go.
    if (session_->refresh_token != spent) co_return *session_;
    if (result) {
      saveSession(result.value());
    } else if (!retryable(result.error())) {
      // The refresh token is dead (used, revoked or expired): the session is over.
      removeSession();
    }
    co_return result;  // the lock is let go once the new tokens are stored
  }
}

// Stores nothing itself, which leaves `refreshInTurn` free to compare with the storage before it
// keeps the result.
Task<Result<Session>> AuthClient::exchangeRefreshToken(std::string refreshToken) {
  Json body{{"refresh_token", refreshToken}};
  auto answer = co_await call(request("POST", "token?grant_type=refresh_token", std::move(body)));
  if (!answer) co_return answer.error();
  auto session = Session::fromJson(answer.value(), nowSeconds());
  // Status 400 isn't retryable, so a 2xx answer without a usable session ends the stored one as
  // well.
  if (!session) co_return Error{"Auth session missing!", 400, "session_missing"};
  co_return std::move(*session);
}

// A token with 100 s left is passed over now and refreshed 30 s later, at about 70 s, still ahead
// of its expiry.
void AuthClient::tick() {
  if (refreshing_) return;
  loadStoredSession();
  if (!session_) return;
  if (session_->expires_at - nowSeconds() > kRefreshMarginSeconds) return;
  // `self` is a parameter and not a capture: parameters are copied into the coroutine's frame,
  // while captures would go with the lambda object at the end of this statement, before the task
  // is done.
  background_.spawn([](AuthClient* self) -> Task<void> {
    auto ignored = co_await self->refreshSession();
    (void)ignored;  // the next request reports a dead session; nothing to show here
  }(this));
}

Task<Result<AuthResponse>> AuthClient::signInWithPassword(std::string email, std::string password) {
  Json body{{"email", email}, {"password", password}};
  body.update(securityBlock());
  auto answer = co_await call(request("POST", "token?grant_type=password", std::move(body)));
  if (!answer) co_return answer.error();
  co_return takeAuthAnswer(answer.value());
}

Task<Result<void>> AuthClient::signInWithOtp(std::string email, std::string emailRedirectTo,
                                             bool shouldCreateUser) {
  Json body{{"email", email}, {"data", Json::object()}, {"create_user", shouldCreateUser}};
  body.update(securityBlock());
  // No code challenge is used here, so both fields are sent as JSON null.
  body["code_challenge"] = nullptr;
  body["code_challenge_method"] = nullptr;
  auto answer =
      co_await call(request("POST", withRedirect("otp", emailRedirectTo), std::move(body)));
  if (!answer) co_return answer.error();
  co_return Ok{};
}

Task<Result<AuthResponse>> AuthClient::verifyOtp(std::string email, std::string token,
                                                 std::string type) {
  Json body{{"email", email}, {"token", token}, {"type", type}};
  body.update(securityBlock());
  auto answer = co_await call(request("POST", "verify", std::move(body)));
  if (!answer) co_return answer.error();
  co_return takeAuthAnswer(answer.value());
}

Task<Result<AuthResponse>> AuthClient::signUp(std::string email, std::string password, Json data) {
  Json body{
      {"email", email}, {"password", password}, {"data", data.is_object() ? data : Json::object()}};
  body.update(securityBlock());
  body["code_challenge"] = nullptr;
  body["code_challenge_method"] = nullptr;
  auto answer = co_await call(request("POST", "signup", std::move(body)));
  if (!answer) co_return answer.error();
  co_return takeAuthAnswer(answer.value());
}

Task<Result<void>> AuthClient::signOut() {
  // This may refresh the session first, so that the logout request carries a current token. If
  // that refresh fails, the service isn't called and only the local session is removed.
  auto session = co_await getSession();
  if (session && session.value()) {
    auto answer = co_await call(
        request("POST", "logout?scope=global", std::nullopt, session.value()->access_token));
    // Signing out always ends the session on this machine: a student who
    // leaves a shared computer while offline must not stay signed in. The
    // tokens the service could not be told about end with the refresh
    // token's lifetime. (A session it no longer knows is signed out anyway.)
    if (!answer && answer.error().status != 401 && answer.error().status != 403 &&
        answer.error().status != 404) {
      std::fprintf(stderr, "Could not end the session on the server: %s\n",
                   answer.error().message.c_str());
    }
  }
  removeSession();
  co_return Ok{};
}

Task<Result<void>> AuthClient::resetPasswordForEmail(std::string email, std::string redirectTo) {
  Json body{{"email", email}, {"code_challenge", nullptr}, {"code_challenge_method", nullptr}};
  body.update(securityBlock());
  auto answer =
      co_await call(request("POST", withRedirect("recover", redirectTo), std::move(body)));
  if (!answer) co_return answer.error();
  co_return Ok{};
}

Task<Result<AuthUser>> AuthClient::updateUser(Json attributes) {
  auto session = co_await getSession();
  if (!session) co_return session.error();
  if (!session.value()) co_return Error{"Auth session missing!", 400, "session_missing"};
  Json body = attributes.is_object() ? attributes : Json::object();
  body["code_challenge"] = nullptr;
  body["code_challenge_method"] = nullptr;
  auto answer =
      co_await call(request("PUT", "user", std::move(body), session.value()->access_token));
  if (!answer) co_return answer.error();
  auto user = AuthUser::fromJson(answer.value());
  if (!user) co_return Error{"Malformed answer from the Auth service", 200, {}};
  // Looked at again because a sign-out may have come during the request; then nothing is stored.
  // Copying the current session, not the one fetched above, keeps tokens refreshed in the
  // meantime.
  if (session_) {
    Session updated = *session_;
    updated.user = *user;
    saveSession(std::move(updated));
  }
  co_return std::move(*user);
}

// Works with the given token alone and leaves the kept session and the storage untouched.
Task<Result<AuthUser>> AuthClient::getUser(std::string accessToken) {
  auto answer = co_await call(request("GET", "user", std::nullopt, accessToken));
  if (!answer) co_return answer.error();
  auto user = AuthUser::fromJson(answer.value());
  if (!user) co_return Error{"Malformed answer from the Auth service", 200, {}};
  co_return std::move(*user);
}

}  // namespace kestrova
