#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/backend/Json.h"
#include "frontend/backend/Settings.h"
#include "frontend/backend/WebSocket.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Scope.h"

namespace kestrova {

// One `postgres_changes` listener: event "*", "INSERT", "UPDATE" or "DELETE";
// filter empty or "column=eq.value".
struct PostgresChangesFilter {
  std::string event = "*";
  std::string schema = "public";
  std::string table{};
  std::string filter{};
};

// A delivered row change. `newRow` is the row after the change (empty object
// for a deletion); `oldRow` holds what the service sends of the row before it,
// at least its `id` for a deletion.
struct RealtimeChange {
  std::string eventType;  // "INSERT", "UPDATE" or "DELETE"
  std::string schema;
  std::string table{};
  std::string commitTimestamp;
  Json newRow = Json::object();
  Json oldRow = Json::object();
};

enum class SubscribeStatus { Subscribed, ChannelError, TimedOut, Closed };

class RealtimeClient;

class RealtimeChannel {
 public:
  using Listener = std::function<void(const RealtimeChange&)>;
  using StatusListener = std::function<void(SubscribeStatus, const std::string& message)>;

  RealtimeChannel(RealtimeClient& client, std::string name);

  const std::string& name() const { return name_; }
  const std::string& topic() const { return topic_; }
  bool joined() const { return state_ == State::Joined; }

  // Listeners are added before subscribe().
  RealtimeChannel& on(PostgresChangesFilter filter, Listener listener);
  // Joins now, and again after every reconnection, until the channel is removed.
  RealtimeChannel& subscribe(StatusListener status);
  RealtimeChannel& subscribe() { return subscribe(StatusListener()); }

 private:
  friend class RealtimeClient;
  enum class State { Closed, Joining, Joined, Errored };
  struct Binding {
    PostgresChangesFilter filter;
    Listener listener;
    std::int64_t serverId = -1;
  };

  RealtimeClient* client_;
  std::string name_;
  std::string topic_;
  std::vector<Binding> bindings_;
  StatusListener status_;
  State state_ = State::Closed;
  bool wanted_ = false;  // subscribed and not removed
  std::string joinRef_;
  TimerId joinTimer_ = 0;
  TimerId rejoinTimer_ = 0;
  int rejoinAttempts_ = 0;
};

// Supabase Realtime over one WebSocket, speaking the Phoenix channel protocol
// (serializer 2.0.0, JSON text frames) as the official client does: connect on
// the first subscription, heartbeat every 25 s, reconnect with back-off and
// join every subscribed channel again, push every new access token to the
// joined channels. Everything runs on the UI loop.
class RealtimeClient {
 public:
  static constexpr Loop::Duration kHeartbeat{25000};
  static constexpr Loop::Duration kJoinTimeout{10000};

  RealtimeClient(const Settings& settings, WebSocketFactory sockets);
  ~RealtimeClient();
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;

  // Where the token sent on join comes from (the session's, or the key).
  void setTokenProvider(std::function<Task<std::string>()> provider) {
    tokenProvider_ = std::move(provider);
  }

  std::shared_ptr<RealtimeChannel> channel(const std::string& name);
  void removeChannel(const std::shared_ptr<RealtimeChannel>& channel);
  void setAuth(const std::string& token);

  bool connected() const { return socket_ && open_; }
  // Reconnects now instead of at the end of the back-off wait (the network
  // is known to be back).
  void reconnectNow();
  std::string endpoint() const;

 private:
  friend class RealtimeChannel;
  void subscribe(RealtimeChannel& channel);
  void connect();
  void onOpen();
  void onMessage(const std::string& text);
  void onClose(const std::string& reason);
  void scheduleReconnect();
  void heartbeat();
  void join(RealtimeChannel& channel);
  void onJoinReply(RealtimeChannel& channel, const Json& payload);
  void scheduleRejoin(RealtimeChannel& channel);
  void dispatch(RealtimeChannel& channel, const Json& payload);
  std::string push(const std::string& joinRef, const std::string& topic, const std::string& event,
                   const Json& payload);
  void send(const std::string& joinRef, const std::string& ref, const std::string& topic,
            const std::string& event, const Json& payload);
  RealtimeChannel* channelForTopic(const std::string& topic);
  void report(RealtimeChannel& channel, SubscribeStatus status, const std::string& message);

  const Settings& settings_;
  WebSocketFactory sockets_;
  Loop& loop_;
  std::function<Task<std::string>()> tokenProvider_;
  std::string accessToken_;
  std::map<std::string, std::shared_ptr<RealtimeChannel>> channels_;
  std::unique_ptr<WebSocket> socket_;
  bool open_ = false;
  bool connecting_ = false;
  std::uint64_t ref_ = 0;
  std::string pendingHeartbeat_;
  TimerId heartbeatTimer_ = 0;
  TimerId reconnectTimer_ = 0;
  int reconnectAttempts_ = 0;
  Scope tasks_;
};

}  // namespace kestrova
