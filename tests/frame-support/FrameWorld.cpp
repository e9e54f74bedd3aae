/*
 * Builds the backend client and stores that screens need, with a scripted transport in place of
 * the network and a temporary folder for local data. Requests pass from the client through the
 * pausable transport to the script, which lets a test hold them and choose when, or in which order
 * by method, they are answered. The constructor registers empty answers for the student's data;
 * the sign-in helpers then add a profile and a matching session under the same id.
 */
#include "tests/frame-support/FrameWorld.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include <nlohmann/json.hpp>

namespace kestrova::testing {

void PausableTransport::send(HttpRequest request, Done done) {
  if (paused_) {
    held_.emplace_back(std::move(request), std::move(done));
    return;
  }
  script_->send(std::move(request), std::move(done));
}

void PausableTransport::release() {
  paused_ = false;
  // The held list is moved out before sending, because an answer may send further requests. With
  // the pause already lifted, those go straight to the script and can't disturb the loop.
  auto held = std::move(held_);
  held_.clear();
  for (auto& [request, done] : held) script_->send(std::move(request), std::move(done));
}

void PausableTransport::release(const std::string& method) {
  std::vector<std::pair<HttpRequest, Done>> answered, kept;
  for (auto& exchange : held_)
    (exchange.first.method == method ? answered : kept).push_back(std::move(exchange));
  // The kept requests go back before the answered ones are sent. The transport is still paused, so
  // a request sent from an answer is appended to this list; assigning it afterwards would lose
  // that request.
  held_ = std::move(kept);
  for (auto& [request, done] : answered) script_->send(std::move(request), std::move(done));
}

std::string sessionJson(const std::string& id, const std::string& email, const std::string& name) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  nlohmann::json user = {{"id", id},
                         {"aud", "authenticated"},
                         {"role", "authenticated"},
                         {"email", email},
                         {"user_metadata", {{"name", name}}},
                         {"app_metadata", {{"provider", "email"}}}};
  // Tokens derive from the id, so user "u1" gets "access-u1" and "refresh-u1", and tests can tell
  // whose session is in use. Expiry is an hour ahead of the real clock.
  return nlohmann::json{
      {"access_token", "access-" + id}, {"token_type", "bearer"},           {"expires_in", 3600},
      {"expires_at", now + 3600},       {"refresh_token", "refresh-" + id}, {"user", user}}
      .dump();
}

namespace {

// A Realtime service that never answers: the connection stays unopened, so
// live subscriptions wait quietly.
class SilentSocket final : public WebSocket {
 public:
  void send(std::string) override {}
};

WebSocketFactory silentSockets() {
  return [](const std::string&, WebSocket::Handlers) { return std::make_unique<SilentSocket>(); };
}

}  // namespace

FrameWorld::FrameWorld(WebSocketFactory sockets) {
  // The default argument is an empty function, which would throw if called, so it is swapped for
  // the silent factory here.
  if (!sockets) sockets = silentSockets();
  // The process id separates test programs running at once, and the counter separates worlds
  // within one process.
  static std::atomic<int> counter{0};
  dir = std::filesystem::temp_directory_path() /
        ("kestrova-frame-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A process id can be reused, so a folder left by an earlier run is cleared before the store
  // opens it.
  std::filesystem::remove_all(dir);
  local = std::make_unique<LocalStore>(dir);
  Settings settings;
  settings.SupabaseUrl = "http://127.0.0.1:9";
  settings.SupabaseKey = "anon-key";
  // The order matters: each object is built from dereferenced pointers that must already be set.
  // Payments, for instance, needs the backend, local store, session, courses and connectivity.
  backend = std::make_unique<BackendClient>(settings, wire, sessionStorage, std::move(sockets));
  session = std::make_unique<SessionStore>(*backend);
  theme = std::make_unique<ThemeStore>(*local);
  ui = std::make_unique<UiStore>(*local);
  notifications = std::make_unique<NotificationStore>(*backend);
  courses = std::make_unique<CourseStore>(*backend);
  connectivity = std::make_unique<ConnectivityStore>(*backend, [] { return 0.5; });
  payments = std::make_unique<PendingPayments>(*backend, *local, *session, *courses, *connectivity);
  outbox = std::make_unique<ProgressOutbox>(*local, *session, *courses, *connectivity);
  // Nothing of the student's own is there unless a test says so.
  http->on("GET", "/rest/v1/users", 200, "null");
  http->on("GET", "/rest/v1/notifications", 200, "[]");
  http->on("GET", "/rest/v1/notification_reads", 200, "[]");
  http->on("GET", "/rest/v1/offers", 200, "[]");
}

FrameWorld::~FrameWorld() {
  std::filesystem::remove_all(dir);
}

AppContext FrameWorld::app() {
  return AppContext{*backend,       *local,   *session,      *theme,    *ui,
                    *notifications, *courses, *connectivity, *payments, *outbox};
}

void FrameWorld::acceptSignIn(const std::string& id, const std::string& email,
                              const std::string& name) {
  http->on("POST", "/auth/v1/token?grant_type=password", 200, sessionJson(id, email, name));
  http->on(
      "GET", "/rest/v1/users", 200,
      nlohmann::json{
          {"id", id}, {"name", name}, {"email", email}, {"role", "student"}, {"streak_count", 3}}
          .dump());
}

void FrameWorld::storeSession(const std::string& id, const std::string& email) {
  // The key must be the one the client looks up on start-up, which includes the project reference
  // taken from its settings; under another key the session would go unnoticed.
  const auto key = "sb-" + backend->settings().projectReference() + "-auth-token";
  sessionStorage->setItem(key, sessionJson(id, email, "Ana Student"));
  http->on("GET", "/rest/v1/users", 200,
           nlohmann::json{{"id", id},
                          {"name", "Ana Student"},
                          {"email", email},
                          {"role", "student"},
                          {"streak_count", 3}}
               .dump());
}

}  // namespace kestrova::testing
