#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/runtime/Loop.h"
#include "frontend/runtime/PageChannel.h"
#include "frontend/runtime/Result.h"

namespace kestrova::host {

inline constexpr std::string_view pageSocketPath = "/__kestrova/ws";
// POST an address here (the body, as text) with this run's token in the
// query, and the front end opens it as the desktop program opens the
// addresses it is handed: how mailed links reach browser mode.
inline constexpr std::string_view openAddressPath = "/__kestrova/open";

// What the server asks of the front end; always called on the loop's thread.
struct BrowserPageHooks {
  std::function<void(PageChannel& page)> connect;  // a new page replaced the old one
  std::function<void()> disconnect;                // the current page went away
  std::function<void(std::string_view message)> receive;
  std::function<std::string(std::string indexHtml)> entryDocument;
  std::function<void(std::string address)> openAddress;
};

// Browser mode: serves the embedded assets over HTTP on a loopback port and
// carries the page's messages over a WebSocket at pageSocketPath, which only
// accepts connections that present this run's token. One page at a time: a
// new connection replaces the old one. Network work runs on its own I/O
// thread; everything the front end sees is posted to `loop`.
class BrowserServer {
 public:
  // Binds 127.0.0.1:port (0 picks a free port) and starts the I/O thread.
  static Result<std::unique_ptr<BrowserServer>> start(Loop& loop, BrowserPageHooks hooks,
                                                      std::uint16_t port);
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // The address to open in a browser: http://127.0.0.1:<port>/?token=<token>
  std::string address() const;

  struct Impl;

 private:
  explicit BrowserServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True when `target` (path and query of a request) names `path` and carries
// `token`. Comparison takes the same time wherever the texts differ.
bool isAuthorisedTarget(std::string_view target, std::string_view path, std::string_view token);

// True when `origin` (a request's Origin header) is the page this server
// serves: http://127.0.0.1:<port> or http://localhost:<port>. A page of any
// other origin, even one that learnt the token, may neither open the page
// socket nor hand the program an address.
bool isOwnOrigin(std::string_view origin, std::uint16_t port);

inline bool isAuthorisedSocketTarget(std::string_view target, std::string_view token) {
  return isAuthorisedTarget(target, pageSocketPath, token);
}

}  // namespace kestrova::host
