/*
 * Runs each WebSocket on its own I/O thread and passes its events back to the UI loop. A
 * connection resolves, connects, does TLS if secure, upgrades, then keeps one read pending while
 * writes go out one at a time; each step starts the next from its completion handler. Calls from
 * the UI thread are posted to the I/O context, so the stream and outbox need no lock. Events
 * return through a shared UiSide, whose `alive` flag drops those still queued once the owner is
 * destroyed.
 */
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <thread>

#include "frontend/backend/WebSocket.h"
#include "frontend/runtime/Loop.h"

namespace kestrova {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

struct Address {
  bool secure = false;
  std::string host, port, target;
};

// Splits by hand and rejects nothing. For "h:8443/live" after the scheme, the authority is
// "h:8443", the host "h", the port "8443" and the target "/live".
Address parse(const std::string& url) {
  Address a;
  std::string rest = url;
  if (rest.starts_with("wss://")) {
    a.secure = true;
    rest.erase(0, 6);
  } else if (rest.starts_with("ws://")) {
    rest.erase(0, 5);
  }
  auto slash = rest.find('/');
  // Without a slash, `slash` is npos and the whole rest is the authority.
  std::string authority = rest.substr(0, slash);
  a.target = slash == std::string::npos ? "/" : rest.substr(slash);
  auto colon = authority.rfind(':');
  // A ']' after the last colon means that colon sits inside a bracketed IPv6 host, so it does not
  // introduce a port.
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    a.host = authority.substr(0, colon);
    a.port = authority.substr(colon + 1);
  } else {
    a.host = authority;
    a.port = a.secure ? "443" : "80";
  }
  // The resolver wants an IPv6 host without its brackets.
  if (a.host.size() > 1 && a.host.front() == '[') a.host = a.host.substr(1, a.host.size() - 2);
  return a;
}

// What the UI thread sees of a connection. Handlers run only while `alive`,
// which the owner clears (on the UI thread) when it lets go.
struct UiSide {
  // The loop that was current when the socket was built; events are posted to it.
  Loop* loop;
  WebSocket::Handlers handlers;
  bool alive = true;
  bool closed = false;
};

// Each pending operation's handler holds a shared_ptr to the connection, so it must be owned by
// one before start() runs. After construction its members are touched on the I/O thread only.
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  // `args` build the stream: the I/O context alone for a plain one, plus the TLS context for a
  // secure one.
  template <class... Args>
  Connection(net::io_context& io, Address address, std::shared_ptr<UiSide> ui, Args&&... args)
      : resolver_(io),
        ws_(std::forward<Args>(args)...),
        address_(std::move(address)),
        ui_(std::move(ui)) {}

  void start() {
    resolver_.async_resolve(
        address_.host, address_.port,
        [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
          if (ec) return self->fail("resolve", ec);
          self->connect(r);
        });
  }

  // A size of 1 after the push means no write is in flight, so this call starts one. With 2 or
  // more, the running write's handler gets to the text. Before the handshake ends texts just
  // collect, and upgrade() starts sending them.
  void send(std::string text) {
    outbox_.push_back(std::move(text));
    if (outbox_.size() == 1 && open_) writeNext();
  }

  // Closes the TCP socket directly, with no WebSocket close handshake, so it does not wait for the
  // peer.
  void shutdown() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  void connect(const tcp::resolver::results_type& results) {
    // One 15 second deadline covers both the TCP connect and the TLS handshake, as it is only
    // lifted in upgrade(). Name resolution comes before it.
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(15));
    beast::get_lowest_layer(ws_).async_connect(
        results, [self = this->shared_from_this()](beast::error_code ec, tcp::endpoint) {
          if (ec) return self->fail("connect", ec);
          self->secureThenUpgrade();
        });
  }

  void secureThenUpgrade() {
    // Must be decided at compile time: a plain TCP layer has no TLS calls, so this branch would
    // not compile for it.
    if constexpr (std::is_same_v<Stream, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>) {
      // The server name has to be set before the handshake, so that a server with several hosts
      // can pick the right certificate.
      if (!SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), address_.host.c_str())) {
        return fail("tls", beast::error_code(static_cast<int>(::ERR_get_error()),
                                             net::error::get_ssl_category()));
      }
      // Peer verification checks the certificate chain; this also checks that the certificate
      // belongs to the host.
      ws_.next_layer().set_verify_callback(ssl::host_name_verification(address_.host));
      ws_.next_layer().async_handshake(ssl::stream_base::client,
                                       [self = this->shared_from_this()](beast::error_code ec) {
                                         if (ec) return self->fail("tls", ec);
                                         self->upgrade();
                                       });
    } else {
      upgrade();
    }
  }

  void upgrade() {
    // The WebSocket stream has its own timeouts, set on the next line, and the TCP layer's timer
    // must be off so the two do not interfere.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    std::string host = address_.host + ":" + address_.port;
    ws_.async_handshake(host, address_.target,
                        [self = this->shared_from_this()](beast::error_code ec) {
                          if (ec) return self->fail("handshake", ec);
                          // Set before the outbox is looked at; from here on send() may start
                          // writes itself.
                          self->open_ = true;
                          self->toUi([](UiSide& ui) {
                            if (ui.handlers.onOpen) ui.handlers.onOpen();
                          });
                          // Sends what was queued during the handshake. One call is enough, since
                          // writeNext() goes on until the outbox is empty.
                          if (!self->outbox_.empty()) self->writeNext();
                          self->readNext();
                        });
  }

  void readNext() {
    // Completes once per whole message, however many frames it came in. A close by the server also
    // ends up here as an error, and so reaches onClose through fail().
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->fail("read", ec);
      std::string text = beast::buffers_to_string(self->buffer_.data());
      // The text has been copied out; without emptying the buffer the next message would be
      // appended to this one.
      self->buffer_.consume(self->buffer_.size());
      // Binary messages are read and dropped.
      if (self->ws_.got_text()) {
        self->toUi([text = std::move(text)](UiSide& ui) mutable {
          if (ui.handlers.onMessage) ui.handlers.onMessage(std::move(text));
        });
      }
      self->readNext();
    });
  }

  void writeNext() {
    ws_.text(true);
    // The buffer only points at the front text, so that text stays in the outbox until the write
    // completes. Appending to a deque does not move its elements. The stream allows one write at a
    // time, hence the chain.
    ws_.async_write(net::buffer(outbox_.front()),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) return self->fail("write", ec);
                      self->outbox_.pop_front();
                      if (!self->outbox_.empty()) self->writeNext();
                    });
  }

  void fail(const char* step, beast::error_code ec) {
    // A broken connection can fail the pending read and a write alike; only the first is reported.
    if (failed_) return;
    failed_ = true;
    std::string reason = std::string("WebSocket ") + step + " failed: " + ec.message();
    toUi([reason](UiSide& ui) {
      if (ui.closed) return;
      ui.closed = true;
      if (ui.handlers.onClose) ui.handlers.onClose(reason);
    });
  }

  template <class F>
  void toUi(F fn) {
    // The posted task shares ownership of the UiSide, so it can run after the connection is gone.
    // `alive` is checked when the task runs, not when it is posted.
    ui_->loop->post([ui = ui_, fn = std::move(fn)]() mutable {
      if (ui->alive) fn(*ui);
    });
  }

  tcp::resolver resolver_;
  Stream ws_;
  Address address_;
  std::shared_ptr<UiSide> ui_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool open_ = false;
  bool failed_ = false;
};

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

class BeastWebSocket final : public WebSocket {
 public:
  // Must run on the UI thread, since Loop::current() decides where handlers are called.
  BeastWebSocket(const std::string& url, Handlers handlers)
      : ui_(std::make_shared<UiSide>(UiSide{&Loop::current(), std::move(handlers)})),
        work_(net::make_work_guard(io_)) {
    auto address = parse(url);
    if (address.secure) {
      tls_.set_default_verify_paths();
      tls_.set_verify_mode(ssl::verify_peer);
      auto c = std::make_shared<Connection<SecureStream>>(io_, address, ui_, io_, tls_);
      sendFn_ = [c](std::string text) { c->send(std::move(text)); };
      shutdownFn_ = [c] { c->shutdown(); };
      // Posted rather than called, so that the connection's work begins on the I/O thread.
      net::post(io_, [c] { c->start(); });
    } else {
      auto c = std::make_shared<Connection<PlainStream>>(io_, address, ui_, io_);
      sendFn_ = [c](std::string text) { c->send(std::move(text)); };
      shutdownFn_ = [c] { c->shutdown(); };
      net::post(io_, [c] { c->start(); });
    }
    // Started last, once the functions and the queued start are in place.
    thread_ = std::thread([this] { io_.run(); });
  }

  ~BeastWebSocket() override {
    // Cleared first, so events already posted to the loop no longer reach the handlers.
    ui_->alive = false;
    // The socket may only be touched on the I/O thread. Capturing `this` works because the join
    // below waits for that thread to leave run().
    net::post(io_, [this] {
      shutdownFn_();
      io_.stop();
    });
    thread_.join();
  }

  void send(std::string text) override {
    // The posted task holds its own copy of the function and with it a share of the connection.
    net::post(io_, [fn = sendFn_, text = std::move(text)]() mutable { fn(std::move(text)); });
  }

 private:
  std::shared_ptr<UiSide> ui_;
  ssl::context tls_{ssl::context::tls_client};
  // Declared after the TLS context and so destroyed before it; handlers abandoned by stop() can
  // still hold the connection until then.
  net::io_context io_;
  // Keeps run() from returning when nothing is pending, for example after a failed connection, so
  // the destructor's task still gets its turn.
  net::executor_work_guard<net::io_context::executor_type> work_;
  std::function<void(std::string)> sendFn_;
  std::function<void()> shutdownFn_;
  std::thread thread_;
};

}  // namespace

// Every socket made here gets a thread and an I/O context of its own.
WebSocketFactory beastWebSockets() {
  return [](const std::string& url, WebSocket::Handlers handlers) -> std::unique_ptr<WebSocket> {
    return std::make_unique<BeastWebSocket>(url, std::move(handlers));
  };
}

}  // namespace kestrova
