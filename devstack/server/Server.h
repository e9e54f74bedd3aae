#pragma once

// The HTTP front door: one thread per loopback connection, keep-alive, and a
// list of handlers asked in order. A WebSocket upgrade to the Realtime path is
// handed, socket and all, to the upgrade handler.

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <vector>

#include "Context.h"

namespace devstack {

using UpgradeHandler = std::function<void(boost::asio::ip::tcp::socket, HttpRequest)>;

class Server {
 public:
  Server(std::vector<RequestHandler> handlers, UpgradeHandler realtime);

  // Binds 127.0.0.1:port and serves until the process ends.
  void run(unsigned short port);

 private:
  void serveConnection(boost::asio::ip::tcp::socket socket);
  HttpResponse dispatch(const HttpRequest& request);

  std::vector<RequestHandler> handlers_;
  UpgradeHandler realtime_;
};

}  // namespace devstack
