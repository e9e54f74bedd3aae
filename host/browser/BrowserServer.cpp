#include "host/browser/BrowserServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include "frontend/runtime/SecretToken.h"
#include "host/AssetResponse.h"

namespace kestrova::host {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A request with a larger body fails the read, which ends the connection without an answer.
constexpr std::size_t maxRequestBody = 16 * 1024;
// A larger message fails the read, and the page then counts as disconnected.
constexpr std::size_t maxPageMessage = 4 * 1024 * 1024;
// Closes a page whose place another page took; a page that reconnected on
// this code would take it back, and two tabs would trade the socket forever.
constexpr std::uint16_t replacedCloseCode = 4000;

class PageSession;

}  // namespace

// State shared by the sessions, split by thread: current and lastSession belong to the I/O thread,
// page.session to the loop. The two are matched by session number, not by a lock.
struct BrowserServer::Impl {
  Loop& loop;
  BrowserPageHooks hooks;
  std::string token;
  // Only one thread runs this context, so its handlers never overlap and the sessions need no
  // locks.
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;

  // I/O thread: the page socket now in use.
  std::weak_ptr<PageSession> current;
  // Incremented before use, so the first session is 1 and 0 is free to mean no page.
  std::uint64_t lastSession = 0;

  // Loop thread: which session the front end is drawing for.
  struct Page final : PageChannel {
    Impl* server = nullptr;
    std::uint64_t session = 0;
    void send(std::string message) override;
  } page;

  Impl(Loop& l, BrowserPageHooks h) : loop(l), hooks(std::move(h)), token(secretToken()) {
    page.server = this;
  }

  void accept();
  void attach(const std::shared_ptr<PageSession>& session, std::uint64_t id);
};

namespace {

http::response<http::string_body> plainResponse(http::status status, unsigned version,
                                                std::string_view text) {
  http::response<http::string_body> res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::string(text);
  res.prepare_payload();
  return res;
}

// One page socket. Reads on the I/O thread and hands each message to the
// loop; writes are queued so that only one is in flight.
class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(tcp::socket socket, BrowserServer::Impl& server, std::uint64_t id)
      : ws_(std::move(socket)), server_(server), id_(id) {}

  // The session attaches only after the handshake succeeds, so a failed one leaves the current
  // page in place. The captured shared pointer is what keeps the session alive between operations.
  void accept(http::request<http::string_body> request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(maxPageMessage);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->server_.attach(self, self->id_);
      self->read();
    });
  }

  std::uint64_t id() const { return id_; }

  // A size of 1 after the push means nothing was being written. With one message in flight, a
  // second makes the size 2 and waits for writeNext to reach it.
  void write(std::string message) {
    queue_.push_back(std::move(message));
    if (queue_.size() == 1) writeNext();
  }

  // The replaced page's read then fails and calls gone(), whose session number no longer matches
  // once the new page is in place.
  void close() {
    websocket::close_reason reason;
    reason.code = replacedCloseCode;
    reason.reason = "replaced by another page";
    ws_.async_close(reason, [self = shared_from_this()](beast::error_code) {});
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->gone();
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      // The buffer must be emptied, or the next message would be appended to this one.
      self->buffer_.consume(self->buffer_.size());
      auto& server = self->server_;
      server.loop.post([&server, id = self->id_, text = std::move(text)] {
        // Checked on the loop, since another page may have taken over after this message was
        // posted.
        if (server.page.session == id) server.hooks.receive(text);
      });
      self->read();
    });
  }

  void writeNext() {
    ws_.text(true);
    // The write reads straight from the front string, so that string is popped only when the write
    // completes. Adding to the back of a deque does not move it.
    ws_.async_write(net::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) return;
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) self->writeNext();
                    });
  }

  // Reports the end of this page unless another has replaced it: if session 2 is current, the late
  // end of session 1 does nothing. The number is copied because the session may be destroyed
  // before the loop runs this.
  void gone() {
    auto& server = server_;
    server.loop.post([&server, id = id_] {
      if (server.page.session != id) return;
      server.page.session = 0;
      server.hooks.disconnect();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  BrowserServer::Impl& server_;
  std::uint64_t id_;
};

// The page that sent a request, as its Origin header names it ("" for none).
std::string_view originOf(const http::request<http::string_body>& request) {
  // The result points into the request and must not outlive it.
  const auto origin = request[http::field::origin];
  return {origin.data(), origin.size()};
}

// One HTTP connection: answers asset requests until the peer closes, or
// hands the socket to a PageSession when it asks for the page socket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, BrowserServer::Impl& server)
      : stream_(std::move(socket)), server_(server) {}

  void read() {
    // A parser handles one message only, so each request gets a new one. buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(maxRequestBody);
    // The deadline is not renewed before the answer is written, so it covers reading the request,
    // preparing the answer and sending it.
    stream_.expires_after(std::chrono::seconds(60));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->answer(self->parser_->release());
                     });
  }

 private:
  void answer(http::request<http::string_body> request) {
    const std::string target(request.target());
    // Upgrades are handled first, whatever their path; one aimed anywhere but the page socket path
    // gets a 403.
    if (websocket::is_upgrade(request)) {
      // Browsers always name the page that opens a socket.
      if (!isAuthorisedSocketTarget(target, server_.token) ||
          !isOwnOrigin(originOf(request), server_.acceptor.local_endpoint().port())) {
        write(plainResponse(http::status::forbidden, request.version(), "forbidden\n"), false);
        return;
      }
      // The WebSocket stream brings its own timeouts, so the HTTP deadline must not linger.
      stream_.expires_never();
      const std::uint64_t id = ++server_.lastSession;
      std::make_shared<PageSession>(stream_.release_socket(), server_, id)
          ->accept(std::move(request));
      return;
    }
    // Must come before the method check below, which would refuse the POST this path needs.
    if (target.substr(0, target.find('?')) == openAddressPath) {
      openAddress(std::move(request));
      return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      write(plainResponse(http::status::method_not_allowed, request.version(), "GET only\n"),
            false);
      return;
    }
    AssetResponse asset = answerAssetRequest(target);
    if (!asset.isEntryDocument) {
      respond(std::move(request), std::move(asset));
      return;
    }
    // The entry document carries the front end's stored theme, which only the
    // loop's thread may read.
    auto& server = server_;
    // The answer hops to the loop for the document and back to the I/O thread for the stream. No
    // read is pending meanwhile, because the next one starts only after the response is written.
    server.loop.post([self = shared_from_this(), request = std::move(request),
                      asset = std::move(asset)]() mutable {
      asset.body = self->server_.hooks.entryDocument(std::move(asset.body));
      net::post(self->stream_.get_executor(),
                [self, request = std::move(request), asset = std::move(asset)]() mutable {
                  self->respond(std::move(request), std::move(asset));
                });
    });
  }

  // Only this run's token may hand the front end an address: no other page
  // in the browser can push a link into the program.
  void openAddress(http::request<http::string_body> request) {
    const std::string target(request.target());
    // A program handing over a link sends no Origin; a page in a browser does.
    const bool fromOtherPage =
        request.find(http::field::origin) != request.end() &&
        !isOwnOrigin(originOf(request), server_.acceptor.local_endpoint().port());
    // Checked before the method, so a caller without the token gets 403 whatever verb it uses.
    if (!isAuthorisedTarget(target, openAddressPath, server_.token) || fromOtherPage) {
      write(plainResponse(http::status::forbidden, request.version(), "forbidden\n"), false);
      return;
    }
    if (request.method() != http::verb::post) {
      write(plainResponse(http::status::method_not_allowed, request.version(), "POST only\n"),
            false);
      return;
    }
    auto& server = server_;
    server.loop.post([&server, address = std::move(request.body())]() mutable {
      // This hook may be left empty; the others are called without a test.
      if (server.hooks.openAddress) server.hooks.openAddress(std::move(address));
    });
    // Accepted rather than OK, because the address has only been queued for the loop.
    write(plainResponse(http::status::accepted, request.version(), "opening\n"),
          request.keep_alive());
  }

  void respond(http::request<http::string_body> request, AssetResponse asset) {
    http::response<http::string_body> res{static_cast<http::status>(asset.status),
                                          request.version()};
    res.set(http::field::content_type, asset.contentType);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    const bool head = request.method() == http::verb::head;
    // Set from the asset before its body is moved, so a HEAD answer states the length a GET would
    // have.
    res.content_length(asset.body.size());
    if (!head) res.body() = std::move(asset.body);
    res.keep_alive(request.keep_alive());
    write(std::move(res), request.keep_alive());
  }

  void write(http::response<http::string_body> res, bool keepAlive) {
    // The response must outlive the asynchronous write, so the handler shares ownership of it.
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(res));
    http::async_write(
        stream_, *shared,
        [self = shared_from_this(), shared, keepAlive](beast::error_code ec, std::size_t) {
          if (!ec && keepAlive) {
            self->read();
            return;
          }
          beast::error_code ignored;
          // Closes only the sending side. No further operation is started, so the session is
          // released with this handler.
          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  BrowserServer::Impl& server_;
};

}  // namespace

// Called on the loop, where the session number is taken. If another page takes over before the I/O
// thread runs this, the numbers differ and the message is dropped rather than sent to the wrong
// page.
void BrowserServer::Impl::Page::send(std::string message) {
  net::post(server->io, [server = server, id = session, message = std::move(message)]() mutable {
    auto current = server->current.lock();
    if (current && current->id() == id) current->write(std::move(message));
  });
}

// Each completion starts the next accept. A failed connection is skipped, and only cancellation
// ends the chain.
void BrowserServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) std::make_shared<HttpSession>(std::move(socket), *this)->read();
    accept();
  });
}

// Runs on the I/O thread. current is replaced before the loop hears of the page, so messages sent
// from the connect hook find the new socket.
void BrowserServer::Impl::attach(const std::shared_ptr<PageSession>& session, std::uint64_t id) {
  if (auto previous = current.lock()) previous->close();
  current = session;
  loop.post([this, id] {
    // Set before the hook runs, because Page::send stamps messages with this number.
    page.session = id;
    hooks.connect(page);
  });
}

Result<std::unique_ptr<BrowserServer>> BrowserServer::start(Loop& loop, BrowserPageHooks hooks,
                                                            std::uint16_t port) {
  auto impl = std::make_unique<Impl>(loop, std::move(hooks));
  beast::error_code ec;
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
  impl->acceptor.open(endpoint.protocol(), ec);
  // Must precede bind; it lets a restarted program take the same port while old connections are
  // still winding down.
  if (!ec) impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    return Error{"cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message(), 0, {}};
  }
  // Gives the context work before the thread starts; run() would return at once without any.
  impl->accept();
  impl->thread = std::thread([io = &impl->io] { io->run(); });
  return std::unique_ptr<BrowserServer>(new BrowserServer(std::move(impl)));
}

BrowserServer::BrowserServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BrowserServer::~BrowserServer() {
  // stop() makes run() return without waiting for open connections. The join must follow before
  // impl_ goes, as the thread uses its context.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t BrowserServer::port() const {
  // Asks the socket, so a requested port of 0 yields the one actually bound.
  return impl_->acceptor.local_endpoint().port();
}

const std::string& BrowserServer::token() const {
  return impl_->token;
}

std::string BrowserServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + token();
}

bool isOwnOrigin(std::string_view origin, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
}

// For /__kestrova/ws?a=1&token=T the path matches up to the question mark, a=1 is skipped and T is
// compared. The values are not percent-decoded.
bool isAuthorisedTarget(std::string_view target, std::string_view path, std::string_view token) {
  const auto question = target.find('?');
  if (target.substr(0, question) != path || question == std::string_view::npos) {
    return false;
  }
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (!pair.starts_with("token=")) continue;
    // The first token parameter decides; a later one is not looked at.
    return sameToken(pair.substr(6), token);
  }
  return false;
}

}  // namespace kestrova::host
