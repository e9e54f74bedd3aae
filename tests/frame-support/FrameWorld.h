#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/ScriptedTransport.h"
#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Loop.h"
#include "frontend/stores/AppContext.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/NotificationStore.h"
#include "frontend/stores/PendingPayments.h"
#include "frontend/stores/ProgressOutbox.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/stores/UiStore.h"

namespace kestrova::testing {

// Holds answers back while paused, so a test can look at a screen while its
// request is in flight; release() answers them all.
class PausableTransport final : public HttpTransport {
 public:
  explicit PausableTransport(std::shared_ptr<ScriptedTransport> script)
      : script_(std::move(script)) {}
  void send(HttpRequest request, Done done) override;
  void pause() { paused_ = true; }
  void release();
  // Answers the held requests of `method` alone, so answers can come in
  // another order than the requests; the rest stay held, and so do new ones.
  void release(const std::string& method);

 private:
  std::shared_ptr<ScriptedTransport> script_;
  bool paused_ = false;
  std::vector<std::pair<HttpRequest, Done>> held_;
};

// Everything the frame's screens use, over a scripted service and a local
// store in a fresh temporary folder. Construct it before the screen's Harness.
// Realtime connects through `sockets` (by default to a service that never
// answers).
class FrameWorld {
 public:
  explicit FrameWorld(WebSocketFactory sockets = {});
  ~FrameWorld();

  AppContext app();

  // Answers a password sign-in (and the profile read after it) for this user.
  void acceptSignIn(const std::string& id, const std::string& email,
                    const std::string& name = "Ana Student");
  // Stores a session as a previous run would have left it, so the start-up
  // restore finds a signed-in student.
  void storeSession(const std::string& id, const std::string& email);

  Loop loop;
  std::filesystem::path dir;
  std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
  std::shared_ptr<PausableTransport> wire = std::make_shared<PausableTransport>(http);
  std::unique_ptr<LocalStore> local;
  std::shared_ptr<MemoryKeyValueStore> sessionStorage = std::make_shared<MemoryKeyValueStore>();
  std::unique_ptr<BackendClient> backend;
  std::unique_ptr<SessionStore> session;
  std::unique_ptr<ThemeStore> theme;
  std::unique_ptr<UiStore> ui;
  std::unique_ptr<NotificationStore> notifications;
  std::unique_ptr<CourseStore> courses;
  std::unique_ptr<ConnectivityStore> connectivity;
  std::unique_ptr<PendingPayments> payments;
  std::unique_ptr<ProgressOutbox> outbox;
};

// The JSON of a signed-in session as Supabase Auth answers a sign-in.
std::string sessionJson(const std::string& id, const std::string& email, const std::string& name);

}  // namespace kestrova::testing
