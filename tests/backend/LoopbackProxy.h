/*
 * Accepts clients on a port of its own, opens a matching connection to the target port and copies
 * bytes both ways until one side ends. One background thread runs the relaying, so the list of
 * pairs needs no lock; dropAll() hands its work to that thread instead of touching the sockets
 * itself.
 */
#pragma once

// A TCP relay on a free loopback port that can cut every connection it
// carries, so a test can drop the client's WebSocket under it.

#include <boost/asio.hpp>

#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrova::testing {

class LoopbackProxy {
 public:
  // Port 0 lets the system pick a free port, which port() reads back. The first accept is queued
  // before the thread starts, because run() returns at once when it has no work.
  explicit LoopbackProxy(unsigned short targetPort)
      : target_(boost::asio::ip::make_address("127.0.0.1"), targetPort),
        acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopbackProxy() {
    io_.stop();
    thread_.join();
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  // Closes every relayed connection; new ones are still accepted.
  void dropAll() {
    // Only queues the work, so the sockets may still be open when dropAll() returns.
    boost::asio::post(io_, [this] {
      for (auto& pair : pairs_) {
        boost::system::error_code ignored;
        pair->client.close(ignored);
        pair->server.close(ignored);
      }
      // Pending handlers still hold their pair, so clearing the list does not free buffers in use.
      pairs_.clear();
    });
  }

 private:
  using tcp = boost::asio::ip::tcp;
  struct Pair {
    explicit Pair(boost::asio::io_context& io) : client(io), server(io) {}
    tcp::socket client, server;
    std::array<char, 16384> up{}, down{};
  };

  void accept() {
    auto pair = std::make_shared<Pair>(io_);
    acceptor_.async_accept(pair->client, [this, pair](boost::system::error_code ec) {
      if (ec) return;
      pair->server.async_connect(target_, [this, pair](boost::system::error_code ec2) {
        if (ec2) return;
        pairs_.push_back(pair);
        relay(pair, pair->client, pair->server, pair->up);
        relay(pair, pair->server, pair->client, pair->down);
      });
      accept();
    });
  }

  void relay(std::shared_ptr<Pair> pair, tcp::socket& from, tcp::socket& to,
             std::array<char, 16384>& buffer) {
    // The next read starts only after the write has finished, so the buffer is not overwritten
    // while it is being sent.
    from.async_read_some(
        boost::asio::buffer(buffer),
        [this, pair, &from, &to, &buffer](boost::system::error_code ec, std::size_t n) {
          if (ec) {
            boost::system::error_code ignored;
            // Closing this side fails the opposite direction's pending read, which then closes the
            // other socket.
            to.close(ignored);
            return;
          }
          boost::asio::async_write(
              to, boost::asio::buffer(buffer, n),
              [this, pair, &from, &to, &buffer](boost::system::error_code ec2, std::size_t) {
                if (ec2) return;
                relay(pair, from, to, buffer);
              });
        });
  }

  boost::asio::io_context io_;
  tcp::endpoint target_;
  tcp::acceptor acceptor_;
  std::list<std::shared_ptr<Pair>> pairs_;
  std::thread thread_;
};

}  // namespace kestrova::testing
