/*
 * Accepts loopback connections and gives each its own detached thread, which reads requests one
 * after another. A request goes to the handlers in list order and the first to return a response
 * wins, so a gate must stand before the handler it guards. The threads read handlers_ and
 * realtime_ without a lock; neither changes after construction, and the Server must outlive its
 * threads.
 */
#include "Server.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <iostream>
#include <thread>

#include "Http.h"

namespace devstack {
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {
// Large enough for a 5 MB picture upload in a multipart form.
constexpr std::uint64_t kBodyLimit = 12 * 1024 * 1024;
}  // namespace

Server::Server(std::vector<RequestHandler> handlers, UpgradeHandler realtime)
    : handlers_(std::move(handlers)), realtime_(std::move(realtime)) {}

void Server::run(unsigned short port) {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), port});
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(io);
    acceptor.accept(socket, ec);
    if (ec) continue;
    std::thread([this, s = std::move(socket)]() mutable {
      serveConnection(std::move(s));
    }).detach();
  }
}

void Server::serveConnection(tcp::socket socket) {
  boost::system::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  // Kept across requests, since one read may already have taken in bytes of the next request.
  boost::beast::flat_buffer buffer;
  auto remote = socket.remote_endpoint(ec);
  std::string peer = ec ? "" : remote.address().to_string();
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    http::read(socket, buffer, parser, ec);
    // A closed connection and a body over the limit both end here, without a response.
    if (ec) break;
    HttpRequest request = parser.release();
    recordClientAddress(request, peer);
    auto target = std::string_view(request.target().data(), request.target().size());
    if (boost::beast::websocket::is_upgrade(request) &&
        target.starts_with("/realtime/v1/websocket") && realtime_) {
      // The socket now belongs to the upgrade handler, so returning skips the shutdown below.
      realtime_(std::move(socket), std::move(request));
      return;
    }
    HttpResponse response = dispatch(request);
    // On a kept connection, a body after a HEAD answer would be taken as the start of the next
    // response.
    if (request.method() == http::verb::head) response.body().clear();
    http::write(socket, response, ec);
    if (ec || !response.keep_alive()) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

HttpResponse Server::dispatch(const HttpRequest& request) {
  try {
    for (const auto& handler : handlers_) {
      if (auto response = handler(request)) return std::move(*response);
    }
    return jsonResponse(request, 404, {{"message", "no Route matched with those values"}});
  } catch (const std::exception& error) {
    std::cerr << "devstack-server: unexpected failure: " << error.what() << '\n';
    return jsonResponse(request, 500, {{"message", "Internal server error"}});
  }
}

}  // namespace devstack
