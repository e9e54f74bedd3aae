#pragma once

// One Realtime WebSocket: the Phoenix channels it joined, their tokens, and
// the frames queued for it. Lives on the hub's I/O thread; every member is
// called there.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../Context.h"
#include "AccessToken.h"
#include "Change.h"
#include "Channel.h"
#include "Phoenix.h"

namespace devstack {

class Session;

// A channel that a change should reach, before its row check.
struct Delivery {
  std::weak_ptr<Session> session;
  std::string topic;
  nlohmann::json joinRef;
  std::vector<std::int64_t> ids;
  std::string role;
  std::string claimsText;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(boost::asio::ip::tcp::socket socket, phoenix::Serializer serializer,
          ChannelIdentity socketIdentity, JwtVerifier verify,
          std::function<void(Session*)> onClosed);

  // Completes the WebSocket handshake for the upgrade request already read.
  void start(HttpRequest upgrade);

  // Adds a delivery for every joined channel with a binding the change matches.
  void collect(const Change& change, const nlohmann::json& filterRow, std::vector<Delivery>& out);

  // Sends a postgres_changes frame, unless the channel has since been left or
  // joined again. `dataJson` is the serialised `data` member.
  void deliver(const Delivery& delivery, std::string_view dataJson);

  // Ends the connection; the hub is told through onClosed.
  void close() { shutdown(); }

  // Closes every channel whose token has expired by `now`.
  void expireTokens(std::chrono::system_clock::time_point now);

 private:
  void readNext();
  void handle(phoenix::Frame frame);
  void join(const phoenix::Frame& frame);
  void updateToken(Channel& channel, const phoenix::Frame& frame);
  void closeChannel(const std::string& topic, const std::string& reason);
  void reply(const phoenix::Frame& request, bool ok, nlohmann::json response);
  void push(nlohmann::json joinRef, nlohmann::json ref, const std::string& topic,
            const std::string& event, const nlohmann::json& payload);
  void send(std::string frame);
  void writeNext();
  void shutdown();

  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  boost::beast::flat_buffer buffer_;
  HttpRequest upgrade_;
  phoenix::Serializer serializer_;
  ChannelIdentity socketIdentity_;
  JwtVerifier verify_;
  std::function<void(Session*)> onClosed_;
  std::map<std::string, Channel> channels_;
  std::deque<std::string> outbox_;
  std::size_t outboxBytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace devstack
