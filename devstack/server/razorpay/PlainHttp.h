#pragma once

// One plain-HTTP exchange with a service of this stack: the operator asking
// the sandbox's APIs, the sandbox delivering a webhook to the operator.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace devstack {

struct PlainHttpAnswer {
  int status = 0;
  std::string body;
};

// The host and port of an address of the form http://host:port[/path].
struct HostPort {
  std::string host;
  std::string port;
  bool isLoopback() const;
};
HostPort hostPortOf(std::string_view url);

// Sends `method target` with `headers` and `body` to `to` and waits (15 s at
// most) for the answer; nothing when no answer came.
std::optional<PlainHttpAnswer> plainHttpExchange(const HostPort& to, bool post,
                                                 const std::string& target,
                                                 const std::map<std::string, std::string>& headers,
                                                 const std::string& body);

}  // namespace devstack
