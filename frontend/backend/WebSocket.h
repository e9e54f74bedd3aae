#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestrova {

// One WebSocket connection carrying text frames. The connection opens as soon
// as it is created; its handlers run on the UI loop of the thread that created
// it, and never after the object is destroyed. Destroying it closes the
// connection.
class WebSocket {
 public:
  struct Handlers {
    std::function<void()> onOpen;
    std::function<void(std::string text)> onMessage;
    std::function<void(std::string reason)> onClose;  // also when opening fails
  };
  virtual ~WebSocket() = default;
  virtual void send(std::string text) = 0;
};

using WebSocketFactory =
    std::function<std::unique_ptr<WebSocket>(const std::string& url, WebSocket::Handlers)>;

// ws:// and wss:// connections on a Boost.Beast I/O thread per connection.
WebSocketFactory beastWebSockets();

}  // namespace kestrova
