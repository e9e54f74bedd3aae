/*
 * Serves one WebSocket as a chain of asynchronous reads and a separate chain of queued writes.
 * Each decoded frame goes through handle, which joins, leaves or re-authorises entries of
 * channels_; changes from the hub come in through collect and go out through deliver. Everything
 * sent passes through send, which queues it so that one write runs at a time. Handlers hold a
 * shared_ptr to the session, and every failure ends in shutdown, which runs once.
 */
#include "Session.h"

#include <boost/asio/buffer.hpp>
#include <iostream>

#include "JoinRequest.h"

namespace devstack {

namespace websocket = boost::beast::websocket;
using nlohmann::json;

namespace {

constexpr std::string_view kTopicPrefix = "realtime:";
// A client that stops reading is dropped rather than allowed to pile up
// frames without bound.
constexpr std::size_t kMaxQueuedBytes = 256 * 1024 * 1024;

// "realtime:room" gives "room"; a topic without the prefix comes back unchanged.
std::string channelName(const std::string& topic) {
  return std::string_view(topic).starts_with(kTopicPrefix) ? topic.substr(kTopicPrefix.size())
                                                           : topic;
}

}  // namespace

Session::Session(boost::asio::ip::tcp::socket socket, phoenix::Serializer serializer,
                 ChannelIdentity socketIdentity, JwtVerifier verify,
                 std::function<void(Session*)> onClosed)
    : ws_(std::move(socket)),
      serializer_(serializer),
      socketIdentity_(std::move(socketIdentity)),
      verify_(std::move(verify)),
      onClosed_(std::move(onClosed)) {}

void Session::start(HttpRequest upgrade) {
  // Kept as a member because async_accept reads the request after start has returned.
  upgrade_ = std::move(upgrade);
  ws_.set_option(websocket::stream_base::timeout::suggested(boost::beast::role_type::server));
  // A message over 1 MiB fails the read, and readNext then shuts the session down.
  ws_.read_message_max(1024 * 1024);
  ws_.text(true);
  ws_.async_accept(upgrade_, [self = shared_from_this()](boost::beast::error_code error) {
    if (error) return self->shutdown();
    self->readNext();
  });
}

// Keeps a single read outstanding: the next one starts only after the current frame has been
// handled.
void Session::readNext() {
  ws_.async_read(buffer_, [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
    if (error) return self->shutdown();
    auto data = self->buffer_.data();
    std::string_view text(static_cast<const char*>(data.data()), data.size());
    // The last guard of the hub's thread: whatever one frame does wrong ends
    // this socket at worst, never the server.
    try {
      auto frame = phoenix::decode(text);
      // Consumed only after decoding, because text points into the buffer. The frame owns copies,
      // so handle can run on an emptied buffer. Text that is no frame is skipped and the socket
      // stays open.
      self->buffer_.consume(self->buffer_.size());
      if (frame) self->handle(std::move(*frame));
    } catch (const std::exception& error) {
      std::cerr << "realtime: dropped a socket whose frame failed: " << error.what() << "\n";
      return self->shutdown();
    }
    // Handling a frame can itself close the session, for instance when a reply overflows the
    // queue.
    if (!self->closed_) self->readNext();
  });
}

// Heartbeats and joins come before the channel lookup because neither needs a joined topic; any
// other event on an unknown topic gets an error reply.
void Session::handle(phoenix::Frame frame) {
  if (frame.topic == "phoenix" && frame.event == "heartbeat") {
    return reply(frame, true, json::object());
  }
  if (frame.event == "phx_join") return join(frame);
  auto it = channels_.find(frame.topic);
  if (it == channels_.end()) {
    return reply(frame, false, {{"reason", "unmatched topic"}});
  }
  if (frame.event == "phx_leave") {
    reply(frame, true, json::object());
    push(it->second.joinRef, it->second.joinRef, frame.topic, "phx_close", json::object());
    channels_.erase(it);
    return;
  }
  if (frame.event == "access_token") return updateToken(it->second, frame);
  // Broadcast and presence are not offered here; their pushes are dropped.
}

void Session::join(const phoenix::Frame& frame) {
  auto refuse = [&](const std::string& reason) {
    // A refused rejoin also ends the channel joined earlier under this topic.
    channels_.erase(frame.topic);
    reply(frame, false, {{"reason", reason}});
    push(frame.joinRef, frame.joinRef, frame.topic, "phx_close", json::object());
  };
  if (!std::string_view(frame.topic).starts_with(kTopicPrefix)) {
    return refuse("Topic must start with realtime:");
  }

  std::string reason;
  auto request = JoinRequest::parse(frame.payload, reason);
  if (!request) return refuse(reason);
  // The identity from the connection's API key applies unless the join brings its own token, which
  // must then verify; a bad token never falls back to the key.
  ChannelIdentity identity = socketIdentity_;
  if (request->accessToken) {
    auto verified = identify(verify_, *request->accessToken);
    if (!verified) return refuse(verified.error().message);
    identity = std::move(verified.value());
  }

  // Read now, since the bindings are moved into the channel below.
  bool hasBindings = !request->bindings.empty();
  // A second join of the same topic replaces the first, as a rejoin does.
  channels_.insert_or_assign(
      frame.topic,
      Channel{frame.topic, frame.joinRef, std::move(request->bindings), std::move(identity)});
  reply(frame, true, {{"postgres_changes", std::move(request->echoed)}});
  if (request->presence) {
    push(frame.joinRef, nullptr, frame.topic, "presence_state", json::object());
  }
  if (hasBindings) {
    // The change feed listens for as long as the hub lives, so the
    // subscription is live as soon as it is registered.
    push(nullptr, nullptr, frame.topic, "system",
         {{"channel", channelName(frame.topic)},
          {"extension", "postgres_changes"},
          {"message", "Subscribed to PostgreSQL"},
          {"status", "ok"}});
  }
}

// A push without a text token changes nothing, while one that fails verification closes the
// channel. A new identity counts from the next collect; deliveries already collected carry the old
// role and claims.
void Session::updateToken(Channel& channel, const phoenix::Frame& frame) {
  auto token = pushedAccessToken(frame.payload);
  if (!token) return;
  auto verified = identify(verify_, *token);
  if (!verified) return closeChannel(channel.topic, verified.error().message);
  channel.identity = std::move(verified.value());
}

void Session::closeChannel(const std::string& topic, const std::string& reason) {
  auto it = channels_.find(topic);
  if (it == channels_.end()) return;
  push(nullptr, nullptr, topic, "system",
       {{"channel", channelName(topic)},
        {"extension", "system"},
        {"message", reason},
        {"status", "error"}});
  // Sent before the erase because it needs the channel's joinRef.
  push(it->second.joinRef, it->second.joinRef, topic, "phx_close", json::object());
  channels_.erase(it);
}

// Topics are gathered first, since closeChannel erases from channels_ and would upset the loop
// over it. Time is cut to whole seconds and the bound is inclusive: a token with expiresAt 1000 is
// closed at 1000.4, but not at 999.9.
void Session::expireTokens(std::chrono::system_clock::time_point now) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::vector<std::pair<std::string, std::int64_t>> expired;
  for (const auto& [topic, channel] : channels_) {
    if (channel.identity.expiresAt <= seconds) {
      expired.emplace_back(topic, channel.identity.expiresAt);
    }
  }
  for (const auto& [topic, expiresAt] : expired) {
    closeChannel(topic, expiredReason(expiresAt, now));
  }
}

// Yields at most one delivery per channel, listing each matching binding id once: bindings with
// ids 7, 7 and 9 that all match give [7, 9]. Role and claims are copied so that the row check can
// run on another thread without touching the session.
void Session::collect(const Change& change, const json& filterRow, std::vector<Delivery>& out) {
  for (const auto& [topic, channel] : channels_) {
    std::vector<std::int64_t> ids;
    for (const auto& binding : channel.bindings) {
      if (binding.matches(change, filterRow) &&
          std::find(ids.begin(), ids.end(), binding.id) == ids.end()) {
        ids.push_back(binding.id);
      }
    }
    if (ids.empty()) continue;
    out.push_back({weak_from_this(), topic, channel.joinRef, std::move(ids), channel.identity.role,
                   channel.identity.claimsText});
  }
}

// Time passes between collect and this call while the row is checked. A delivery collected under
// joinRef "1" is dropped if the topic has since been rejoined with "5", as its ids belong to the
// earlier join's bindings.
void Session::deliver(const Delivery& delivery, std::string_view dataJson) {
  auto it = channels_.find(delivery.topic);
  if (it == channels_.end() || it->second.joinRef != delivery.joinRef) return;
  std::string payload = "{\"ids\":" + json(delivery.ids).dump() + ",\"data\":";
  payload += dataJson;
  payload += '}';
  send(phoenix::encodeRaw(serializer_, nullptr, nullptr, delivery.topic, "postgres_changes",
                          payload));
}

// Echoes the request's ref, which lets the client pair the answer with its request.
void Session::reply(const phoenix::Frame& request, bool ok, json response) {
  push(request.joinRef, request.ref, request.topic, "phx_reply",
       {{"status", ok ? "ok" : "error"}, {"response", std::move(response)}});
}

void Session::push(json joinRef, json ref, const std::string& topic, const std::string& event,
                   const json& payload) {
  send(phoenix::encode(serializer_, {std::move(joinRef), std::move(ref), topic, event, payload}));
}

// outboxBytes_ includes the frame being written. The frame that takes the total past the limit is
// not queued; it ends the session.
void Session::send(std::string frame) {
  if (closed_) return;
  outboxBytes_ += frame.size();
  if (outboxBytes_ > kMaxQueuedBytes) return shutdown();
  outbox_.push_back(std::move(frame));
  if (!writing_) writeNext();
}

// Beast allows one outstanding write per stream, so writing_ stays true until the queue drains and
// send starts a new chain only when it is false.
void Session::writeNext() {
  if (outbox_.empty() || closed_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  // The buffer refers to the string at the front of outbox_, which must stay there until the
  // handler pops it. Appending to a deque leaves that reference valid, and shutdown does not clear
  // the queue.
  ws_.async_write(boost::asio::buffer(outbox_.front()),
                  [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
                    self->outboxBytes_ -= self->outbox_.front().size();
                    self->outbox_.pop_front();
                    if (error) return self->shutdown();
                    self->writeNext();
                  });
}

// Closing the socket makes pending reads and writes complete with an error, and their handlers
// call this again, so closed_ is set first. onClosed_ comes last because the hub drops its
// reference to the session there.
void Session::shutdown() {
  if (closed_) return;
  closed_ = true;
  channels_.clear();
  boost::beast::error_code ignored;
  ws_.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  ws_.next_layer().close(ignored);
  onClosed_(this);
}

}  // namespace devstack
