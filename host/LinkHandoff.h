#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestrova::host {

// The program's name on the desktop's session bus (its application
// identifier), through which a start with an address, such as a mailed
// sign-in link opened by the desktop, hands that address to the instance
// already running, which then comes to the front. Plain starts never hand
// anything over: each opens a window of its own. Without a session bus every
// start is on its own.
class LinkHandoff {
 public:
  explicit LinkHandoff(const std::string& appId);
  ~LinkHandoff();
  LinkHandoff(const LinkHandoff&) = delete;
  LinkHandoff& operator=(const LinkHandoff&) = delete;

  // Whether another instance holds the name.
  bool anotherInstanceRuns() const;
  // Gives the address to that instance; false when it could not be sent.
  bool handOver(const std::string& address);
  // This instance holds the name: addresses that later starts hand over go to
  // `receive` (on the main loop's thread), and the window is brought to the front.
  void listen(std::function<void(std::string address)> receive);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova::host
