#pragma once

// Supabase Realtime's postgres_changes over the Phoenix channels protocol:
// sockets upgraded at /realtime/v1/websocket, one change feed from the
// database, and a row-level security check per subscriber before a row is
// sent.

#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "../Context.h"

namespace devstack {

class RealtimeHub {
 public:
  explicit RealtimeHub(const ServerContext& context);
  ~RealtimeHub();
  RealtimeHub(const RealtimeHub&) = delete;
  RealtimeHub& operator=(const RealtimeHub&) = delete;

  // Takes over a connection whose request is the WebSocket upgrade. Returns
  // at once: the socket is served by the hub's own thread from then on.
  void accept(boost::asio::ip::tcp::socket socket, HttpRequest upgradeRequest);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devstack
