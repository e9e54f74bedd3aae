#pragma once

#include <string>

namespace kestrova {

// The wire to the page that draws the front end. The host implements it once
// per way of showing the page (the desktop web view, browser mode); the
// runtime is the only caller. Messages are JSON texts, described in
// frontend/runtime/PROTOCOL.md.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  // Delivers one message to the page. Called on the UI thread only.
  virtual void send(std::string message) = 0;
};

}  // namespace kestrova
