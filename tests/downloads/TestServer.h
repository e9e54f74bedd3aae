#pragma once

// A loopback HTTP server for download tests: each request is answered by the
// test's handler, which can also cut an answer short or slow it down, as a
// flaky network or a misbehaving server would.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
// (asio's headers rely on <utility> being in already)
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kestrova::testing {

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Send only this many bytes of the body, then close (the header still
  // announces the whole body).
  std::size_t cutAfter = std::string::npos;
  // A pause between pieces of 64 KiB, for answers that must still be
  // running when the test acts.
  std::chrono::milliseconds pace{0};
};

struct Seen {
  std::string path;
  std::string range;
};

class TestServer {
 public:
  using Handler = std::function<Reply(const std::string& path, const std::string& range)>;

  explicit TestServer(Handler handler, const char* address = "127.0.0.1")
      : handler_(std::move(handler)), acceptor_(io_) {
    namespace asio = boost::asio;
    const asio::ip::tcp::endpoint at(asio::ip::make_address(address), 0);
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    host_ = address;
    thread_ = std::thread([this] { run(); });
  }

  ~TestServer() {
    stopping_ = true;
    try {
      boost::asio::io_context wake;
      boost::asio::ip::tcp::socket poke(wake);
      poke.connect({boost::asio::ip::make_address(host_), port_});
    } catch (const std::exception&) {
    }
    thread_.join();
    for (auto& t : workers_) t.join();
  }

  std::string url(const std::string& path) const {
    return "http://" + host_ + ":" + std::to_string(port_) + path;
  }

  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count(const std::string& path) {
    std::size_t n = 0;
    for (const auto& s : seen()) n += s.path == path;
    return n;
  }

 private:
  void run() {
    for (;;) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (stopping_) return;
      if (ec) continue;
      workers_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(boost::asio::ip::tcp::socket socket) {
    namespace http = boost::beast::http;
    try {
      // One request per connection, so no worker waits on an idle one.
      boost::beast::flat_buffer buffer;
      {
        http::request<http::empty_body> request;
        http::read(socket, buffer, request);
        std::string path(request.target());
        std::string range(request[http::field::range]);
        {
          std::lock_guard lock(mutex_);
          seen_.push_back({path, range});
        }
        Reply reply = handler_(path, range);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : reply.headers) {
          head += name + ": " + value + "\r\n";
          hasLength = hasLength || name == "Content-Length";
        }
        if (!hasLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(head));
        const auto end = std::min(reply.cutAfter, reply.body.size());
        for (std::size_t at = 0; at < end && !stopping_;) {
          const auto n = std::min<std::size_t>(64 * 1024, end - at);
          boost::asio::write(socket, boost::asio::buffer(reply.body.data() + at, n));
          at += n;
          if (reply.pace.count()) std::this_thread::sleep_for(reply.pace);
        }
      }
    } catch (const std::exception&) {
    }
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::string host_;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// A file's answer to a request with or without a range, as a server that
// honours ranges gives it.
inline Reply fileReply(const std::string& bytes, const std::string& range,
                       const std::string& type = "video/mp4") {
  Reply reply;
  reply.headers.push_back({"Content-Type", type});
  reply.headers.push_back({"Accept-Ranges", "bytes"});
  if (range.starts_with("bytes=")) {
    const auto from = std::stoull(range.substr(6));
    if (from >= bytes.size()) {
      reply.status = 416;
      reply.headers.push_back({"Content-Range", "bytes */" + std::to_string(bytes.size())});
      return reply;
    }
    reply.status = 206;
    reply.headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                  std::to_string(bytes.size() - 1) + "/" +
                                                  std::to_string(bytes.size())});
    reply.body = bytes.substr(from);
    return reply;
  }
  reply.body = bytes;
  return reply;
}

}  // namespace kestrova::testing
