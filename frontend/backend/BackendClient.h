#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frontend/backend/AuthClient.h"
#include "frontend/backend/HttpTransport.h"
#include "frontend/backend/KeyValueStore.h"
#include "frontend/backend/Query.h"
#include "frontend/backend/Realtime.h"
#include "frontend/backend/Settings.h"

namespace kestrova {

// The one connection to the Supabase project: tables (REST), the Auth service,
// Realtime channels and the remote procedure. Every operation completes on the
// UI loop with data or an Error whose `message` a person can read; none throws
// on a refused request. Requests carry the public key and, while a session
// exists, its access token (the key stands in for it otherwise).
class BackendClient {
 public:
  BackendClient(Settings settings, std::shared_ptr<HttpTransport> http,
                std::shared_ptr<KeyValueStore> storage, WebSocketFactory sockets);
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  const Settings& settings() const { return settings_; }

  Query from(std::string table) { return Query(*this, std::move(table)); }
  // POST /rest/v1/rpc/{function} with the named arguments.
  Query rpc(std::string function, Json args);
  Query rpc(std::string function) { return rpc(std::move(function), Json::object()); }

  AuthClient& auth() { return auth_; }

  // Opens (or returns the already open) channel of that name.
  std::shared_ptr<RealtimeChannel> channel(const std::string& name) {
    return realtime_.channel(name);
  }
  void removeChannel(const std::shared_ptr<RealtimeChannel>& channel) {
    realtime_.removeChannel(channel);
  }
  RealtimeClient& realtime() { return realtime_; }

  // The plain transport, for pictures from other services: nothing of the
  // project's credentials goes with its requests.
  HttpTransport& http() { return *http_; }

  // Sends a REST request with the credentials added.
  Task<Result<HttpResponse>> sendRest(HttpRequest request);
  // Sends a request to the operator's own API, which knows the student only
  // by the session's access token (the public key when signed out, which it
  // refuses).
  Task<Result<HttpResponse>> sendAsStudent(HttpRequest request);

  // Whether the service answers at all (any status counts).
  Task<bool> ping();
  // Told after every request whether an answer came.
  void observeReachability(std::function<void(bool answered)> observer) {
    http_->observeReachability(std::move(observer));
  }

 private:
  Settings settings_;
  std::shared_ptr<HttpTransport> http_;
  std::shared_ptr<KeyValueStore> storage_;
  AuthClient auth_;
  RealtimeClient realtime_;
};

}  // namespace kestrova
