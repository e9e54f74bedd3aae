/*
 * Keeps a set of Realtime channels alive over one shared WebSocket and hands row changes to their
 * listeners. The first subscription opens the socket; onOpen() then joins each wanted channel, and
 * onJoinReply() checks the server's bindings before a channel counts as joined. Incoming frames
 * pass through onMessage(), which routes them by topic and join ref to a join reply, dispatch() or
 * a status report. A lost connection is retried as a whole, while a failed join is retried per
 * channel, each with its own attempt counter. Listeners must be added before subscribing, because
 * join() sends the bindings it finds at that moment.
 */
#include "frontend/backend/Realtime.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrova {

namespace {

// The official client's back-off between reconnections and rejoins.
Loop::Duration backoff(int attempt) {
  static constexpr std::array<int, 4> seconds{1, 2, 5, 10};
  // Attempts 0, 1, 2 and 3 wait 1, 2, 5 and 10 seconds; the clamp to the last index keeps later
  // attempts at 10.
  return Loop::Duration(1000 * seconds[std::min<std::size_t>(attempt, seconds.size() - 1)]);
}

std::string upper(std::string text) {
  // Taking unsigned char keeps bytes above 127 valid for toupper.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string textOf(const Json& json) {
  // Frame fields may be null, such as the join ref; reading those as empty text avoids a type
  // exception.
  return json.is_string() ? json.get<std::string>() : std::string();
}

}  // namespace

RealtimeChannel::RealtimeChannel(RealtimeClient& client, std::string name)
    : client_(&client), name_(std::move(name)), topic_("realtime:" + name_) {}

RealtimeChannel& RealtimeChannel::on(PostgresChangesFilter filter, Listener listener) {
  bindings_.push_back(Binding{std::move(filter), std::move(listener)});
  return *this;
}

RealtimeChannel& RealtimeChannel::subscribe(StatusListener status) {
  // A repeated call changes nothing, and its status listener is dropped in favour of the first
  // one.
  if (wanted_) return *this;
  wanted_ = true;
  status_ = std::move(status);
  client_->subscribe(*this);
  return *this;
}

RealtimeClient::RealtimeClient(const Settings& settings, WebSocketFactory sockets)
    : settings_(settings),
      sockets_(std::move(sockets)),
      loop_(Loop::current()),
      accessToken_(settings.SupabaseKey) {}

RealtimeClient::~RealtimeClient() {
  // The timer callbacks hold a raw pointer to this client, and channels may outlive it through
  // shared pointers held elsewhere, so the timers of both are cancelled here.
  loop_.cancel(heartbeatTimer_);
  loop_.cancel(reconnectTimer_);
  for (auto& [name, channel] : channels_) {
    loop_.cancel(channel->joinTimer_);
    loop_.cancel(channel->rejoinTimer_);
  }
}

std::string RealtimeClient::endpoint() const {
  std::string base = settings_.SupabaseUrl;
  // Only the scheme is swapped: 8 is the length of the https prefix and 7 that of the http one. A
  // base with neither prefix is used as it stands.
  if (base.starts_with("https://")) {
    base = "wss://" + base.substr(8);
  } else if (base.starts_with("http://")) {
    base = "ws://" + base.substr(7);
  }
  return base + "/realtime/v1/websocket?apikey=" + settings_.SupabaseKey + "&vsn=2.0.0";
}

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const std::string& name) {
  // Asking twice for a name returns the same channel, with its bindings, until removeChannel()
  // erases it.
  auto& slot = channels_[name];
  if (!slot) slot = std::make_shared<RealtimeChannel>(*this, name);
  return slot;
}

void RealtimeClient::removeChannel(const std::shared_ptr<RealtimeChannel>& channel) {
  if (!channel) return;
  auto it = channels_.find(channel->name());
  // A handle to a channel that was already removed must not take down a newer channel registered
  // under the same name.
  if (it == channels_.end() || it->second != channel) return;
  if (channel->state_ == RealtimeChannel::State::Joined ||
      channel->state_ == RealtimeChannel::State::Joining) {
    // The leave goes out first, while the join ref is current and the socket may still be open.
    push(channel->joinRef_, channel->topic_, "phx_leave", Json::object());
  }
  // Both callbacks refer to the channel by plain reference, so they must not fire once it is
  // erased.
  loop_.cancel(channel->joinTimer_);
  loop_.cancel(channel->rejoinTimer_);
  channel->wanted_ = false;
  channel->state_ = RealtimeChannel::State::Closed;
  channel->bindings_.clear();
  channel->status_ = nullptr;
  channels_.erase(it);
  if (channels_.empty()) {
    // Nothing left to listen to: close the connection until the next subscription.
    loop_.cancel(heartbeatTimer_);
    loop_.cancel(reconnectTimer_);
    socket_.reset();
    open_ = false;
    connecting_ = false;
    pendingHeartbeat_.clear();
  }
}

void RealtimeClient::setAuth(const std::string& token) {
  if (token == accessToken_) return;
  accessToken_ = token;
  for (auto& [name, channel] : channels_) {
    // Other channels need no push, since join() puts accessToken_ into its payload.
    if (channel->state_ == RealtimeChannel::State::Joined) {
      push(channel->joinRef_, channel->topic_, "access_token", Json{{"access_token", token}});
    }
  }
}

void RealtimeClient::subscribe(RealtimeChannel& channel) {
  if (connected()) {
    join(channel);
  } else {
    // No join is queued here. subscribe() has already set wanted_, so onOpen() finds the channel
    // and joins it, even if a connection attempt was under way before this call.
    connect();
  }
}

void RealtimeClient::connect() {
  // connecting_ covers the wait for the token, when socket_ is still empty, so that several
  // subscriptions in a row start one connection.
  if (socket_ || connecting_) return;
  connecting_ = true;
  // The client is passed as a parameter because the coroutine keeps its parameters in its own
  // frame, while captures would vanish with the temporary lambda.
  tasks_.spawn([](RealtimeClient* self) -> Task<void> {
    if (self->tokenProvider_) self->accessToken_ = co_await self->tokenProvider_();
    self->connecting_ = false;
    // All channels may have been removed during the wait for the token, which leaves nothing to
    // connect for.
    if (self->channels_.empty()) co_return;
    self->socket_ =
        self->sockets_(self->endpoint(), WebSocket::Handlers{
                                             [self] { self->onOpen(); },
                                             [self](std::string text) { self->onMessage(text); },
                                             [self](std::string reason) { self->onClose(reason); },
                                         });
  }(this));
}

void RealtimeClient::onOpen() {
  open_ = true;
  reconnectAttempts_ = 0;
  // A heartbeat ref from the previous connection will not be answered on this one and would look
  // like a timeout at the first tick.
  pendingHeartbeat_.clear();
  loop_.cancel(heartbeatTimer_);
  heartbeatTimer_ = loop_.setInterval(kHeartbeat, [this] { heartbeat(); });
  for (auto& [name, channel] : channels_) {
    if (channel->wanted_) join(*channel);
  }
}

void RealtimeClient::onClose(const std::string& reason) {
  // Emptying socket_ is what lets connect() start again, as it returns early while a socket is
  // set.
  socket_.reset();
  open_ = false;
  pendingHeartbeat_.clear();
  loop_.cancel(heartbeatTimer_);
  for (auto& [name, channel] : channels_) {
    loop_.cancel(channel->joinTimer_);
    // Closed channels have not been joined or were already reported as closed, so they get no
    // error.
    if (channel->state_ != RealtimeChannel::State::Closed) {
      channel->state_ = RealtimeChannel::State::Errored;
      report(*channel, SubscribeStatus::ChannelError,
             reason.empty() ? "Connection closed" : reason);
    }
  }
  if (!channels_.empty()) scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
  loop_.cancel(reconnectTimer_);
  // The counter rises after its value is used, so the first retry waits 1 second. onOpen() sets it
  // back to 0.
  reconnectTimer_ = loop_.setTimeout(backoff(reconnectAttempts_++), [this] {
    // Zero tells reconnectNow() that no wait is running.
    reconnectTimer_ = 0;
    connect();
  });
}

void RealtimeClient::reconnectNow() {
  // Without a pending wait there is nothing to shorten: the client is connected, connecting or has
  // not been used yet.
  if (!reconnectTimer_) return;
  loop_.cancel(reconnectTimer_);
  reconnectTimer_ = 0;
  reconnectAttempts_ = 0;
  connect();
}

void RealtimeClient::heartbeat() {
  if (!connected()) return;
  if (!pendingHeartbeat_.empty()) {
    // The last heartbeat went unanswered: the connection is dead even if the
    // socket has not noticed yet.
    onClose("Heartbeat timeout");
    return;
  }
  // The ref stays here until onMessage() sees the matching reply. If it is still set at the next
  // tick, 25 seconds later, the connection is given up.
  pendingHeartbeat_ = push("", "phoenix", "heartbeat", Json::object());
}

std::string RealtimeClient::push(const std::string& joinRef, const std::string& topic,
                                 const std::string& event, const Json& payload) {
  // push() and join() draw from the same counter, so a ref is not reused during the client's
  // lifetime and a reply can be matched to one message.
  auto ref = std::to_string(++ref_);
  send(joinRef, ref, topic, event, payload);
  return ref;
}

void RealtimeClient::send(const std::string& joinRef, const std::string& ref,
                          const std::string& topic, const std::string& event, const Json& payload) {
  // Frames are dropped rather than queued while offline; onOpen() restores the subscriptions by
  // joining again.
  if (!connected()) return;
  // The serializer expects five positions, with null for a missing join ref. A heartbeat looks
  // like [null,"3","phoenix","heartbeat",{}].
  Json frame = Json::array({joinRef.empty() ? Json() : Json(joinRef), ref, topic, event, payload});
  socket_->send(frame.dump());
}

void RealtimeClient::join(RealtimeChannel& channel) {
  // This join replaces a rejoin that may still be waiting, which would otherwise join a second
  // time.
  loop_.cancel(channel.rejoinTimer_);
  Json changes = Json::array();
  // The order of this array matters: onJoinReply() pairs the server's answers with the bindings by
  // index.
  for (const auto& b : channel.bindings_) {
    Json c{{"event", b.filter.event}, {"schema", b.filter.schema}};
    if (!b.filter.table.empty()) c["table"] = b.filter.table;
    if (!b.filter.filter.empty()) c["filter"] = b.filter.filter;
    changes.push_back(std::move(c));
  }
  Json payload{{"config",
                {{"broadcast", {{"ack", false}, {"self", false}}},
                 {"presence", {{"key", ""}, {"enabled", false}}},
                 {"postgres_changes", std::move(changes)},
                 {"private", false}}},
               {"access_token", accessToken_}};
  // Set before sending, because the timeout below acts only on a channel that is still joining.
  channel.state_ = RealtimeChannel::State::Joining;
  // A join's own ref is the channel's join ref for everything that follows.
  channel.joinRef_ = std::to_string(++ref_);
  send(channel.joinRef_, channel.joinRef_, channel.topic_, "phx_join", payload);
  loop_.cancel(channel.joinTimer_);
  channel.joinTimer_ = loop_.setTimeout(kJoinTimeout, [this, &channel] {
    channel.joinTimer_ = 0;
    // The channel may have left this state by another route, such as an error frame, that does not
    // cancel the timer.
    if (channel.state_ != RealtimeChannel::State::Joining) return;
    channel.state_ = RealtimeChannel::State::Errored;
    report(channel, SubscribeStatus::TimedOut, "Timed out joining the channel");
    scheduleRejoin(channel);
  });
}

void RealtimeClient::scheduleRejoin(RealtimeChannel& channel) {
  // A status listener may have removed the channel during the report just before; removal clears
  // wanted_, so no new timer starts.
  if (!channel.wanted_) return;
  loop_.cancel(channel.rejoinTimer_);
  channel.rejoinTimer_ = loop_.setTimeout(backoff(channel.rejoinAttempts_++), [this, &channel] {
    channel.rejoinTimer_ = 0;
    // If the connection was lost during the wait, the join is left to onOpen().
    if (connected() && channel.wanted_) join(channel);
  });
}

RealtimeChannel* RealtimeClient::channelForTopic(const std::string& topic) {
  for (auto& [name, channel] : channels_) {
    if (channel->topic_ == topic) return channel.get();
  }
  return nullptr;
}

void RealtimeClient::report(RealtimeChannel& channel, SubscribeStatus status,
                            const std::string& message) {
  if (channel.status_) {
    auto listener = channel.status_;  // the listener may remove the channel
    listener(status, message);
  }
}

void RealtimeClient::onMessage(const std::string& text) {
  auto frame = Json::parse(text, nullptr, false);
  // Text that does not parse yields a discarded value, which is not an array, so it is ignored
  // here along with frames of the wrong length.
  if (!frame.is_array() || frame.size() != 5) return;
  const auto joinRef = textOf(frame[0]);
  const auto ref = textOf(frame[1]);
  const auto topic = textOf(frame[2]);
  const auto event = textOf(frame[3]);
  const Json& payload = frame[4];

  // Heartbeat replies use this reserved topic and belong to no channel. Only the reply to the
  // latest heartbeat clears the pending ref.
  if (topic == "phoenix") {
    if (event == "phx_reply" && ref == pendingHeartbeat_) pendingHeartbeat_.clear();
    return;
  }
  auto* channel = channelForTopic(topic);
  if (!channel) return;
  auto keepAlive = channels_[channel->name_];  // listeners may remove the channel
  // Frames for an earlier join of this topic are stale.
  if (!joinRef.empty() && joinRef != channel->joinRef_) return;

  // Replies to other pushes, such as a token update, carry a different ref and are ignored.
  if (event == "phx_reply" && ref == channel->joinRef_) {
    onJoinReply(*channel, payload);
  } else if (event == "postgres_changes") {
    dispatch(*channel, payload);
  } else if (event == "phx_error") {
    channel->state_ = RealtimeChannel::State::Errored;
    report(*channel, SubscribeStatus::ChannelError, "Channel error");
    scheduleRejoin(*channel);
  } else if (event == "phx_close") {
    if (channel->state_ == RealtimeChannel::State::Closed) return;
    // wanted_ stays set, so the channel is joined again after the next reconnection, but no rejoin
    // timer is started for it.
    channel->state_ = RealtimeChannel::State::Closed;
    report(*channel, SubscribeStatus::Closed, "Channel closed by the server");
  } else if (event == "system" && payload.value("status", "") == "error") {
    // Only reported: the channel keeps its state and no rejoin is scheduled.
    report(*channel, SubscribeStatus::ChannelError, payload.value("message", "Channel error"));
  }
}

void RealtimeClient::onJoinReply(RealtimeChannel& channel, const Json& payload) {
  loop_.cancel(channel.joinTimer_);
  channel.joinTimer_ = 0;
  const auto& response = payload.contains("response") ? payload["response"] : Json::object();
  // A reply without a status counts as a refusal.
  if (payload.value("status", "") != "ok") {
    channel.state_ = RealtimeChannel::State::Errored;
    std::string reason = response.is_object() ? response.value("reason", "") : "";
    report(channel, SubscribeStatus::ChannelError,
           reason.empty() ? "Could not join the channel" : reason);
    scheduleRejoin(channel);
    return;
  }
  Json server = response.is_object() && response.contains("postgres_changes")
                    ? response["postgres_changes"]
                    : Json::array();
  if (!server.is_array()) server = Json::array();
  // The service answers one binding per requested listener, in order; any
  // difference means the listeners would receive the wrong rows.
  bool matches = server.size() == channel.bindings_.size();
  for (std::size_t i = 0; matches && i < server.size(); ++i) {
    const auto& b = channel.bindings_[i].filter;
    const auto& s = server[i];
    // join() leaves out an empty table or filter, and a field missing from the answer reads as
    // empty too, so the two compare equal.
    matches = s.is_object() && s.value("event", "") == b.event &&
              s.value("schema", "") == b.schema && s.value("table", "") == b.table &&
              s.value("filter", "") == b.filter && s.contains("id") && s["id"].is_number();
    // This id links later changes to the binding; dispatch() looks it up in the ids of each
    // change.
    if (matches) channel.bindings_[i].serverId = s["id"].get<std::int64_t>();
  }
  if (!matches) {
    channel.state_ = RealtimeChannel::State::Errored;
    // The server regards the channel as joined, so it is told to leave. No rejoin timer is set, as
    // the same bindings would be sent again.
    push(channel.joinRef_, channel.topic_, "phx_leave", Json::object());
    report(channel, SubscribeStatus::ChannelError,
           "mismatch between server and client bindings for postgres changes");
    return;
  }
  channel.state_ = RealtimeChannel::State::Joined;
  // A later failure starts its back-off from 1 second again.
  channel.rejoinAttempts_ = 0;
  report(channel, SubscribeStatus::Subscribed, "");
}

void RealtimeClient::dispatch(RealtimeChannel& channel, const Json& payload) {
  if (!payload.is_object() || !payload.contains("data") || !payload["data"].is_object()) return;
  const auto& data = payload["data"];
  RealtimeChange change;
  change.eventType = upper(data.value("type", ""));
  change.schema = data.value("schema", "");
  change.table = data.value("table", "");
  change.commitTimestamp = data.value("commit_timestamp", "");
  // A missing or null row leaves the default empty object in place, so listeners can rely on an
  // object.
  if (data.contains("record") && data["record"].is_object()) change.newRow = data["record"];
  if (data.contains("old_record") && data["old_record"].is_object())
    change.oldRow = data["old_record"];

  std::vector<std::int64_t> ids;
  if (payload.contains("ids") && payload["ids"].is_array()) {
    for (const auto& id : payload["ids"]) {
      if (id.is_number()) ids.push_back(id.get<std::int64_t>());
    }
  }
  std::vector<RealtimeChannel::Listener> listeners;
  for (const auto& b : channel.bindings_) {
    // A change with ids [7] reaches only bindings whose serverId is 7. The initial -1 marks a
    // binding the server has not confirmed.
    if (std::ranges::find(ids, b.serverId) == ids.end()) continue;
    if (b.filter.event != "*" && upper(b.filter.event) != change.eventType) continue;
    // Listeners are copied before any is called, because one of them may remove the channel or add
    // a binding and so alter bindings_ during the loop.
    listeners.push_back(b.listener);
  }
  for (auto& listener : listeners) listener(change);
}

}  // namespace kestrova
