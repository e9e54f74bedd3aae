#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/runtime/Result.h"
#include "frontend/runtime/Task.h"

namespace kestrova {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string url;
  HttpHeaders headers;
  std::string body;
  // The whole exchange's limit, so no button stays busy for long on a
  // service that accepts the connection and never answers. Uploads of large
  // bodies raise it.
  std::chrono::seconds timeout{15};
  // Told how much of the body has gone out while it is being sent, on the
  // transport's own thread; transports that send all at once may never call it.
  std::function<void(std::uint64_t sent, std::uint64_t total)> onBodySent{};

  // The value of the first header named `name` (case-insensitive), or "".
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // names in lower case
  std::string body;

  std::string header(std::string_view name) const;
};

// One HTTP exchange. A transport answers with the response, whatever its
// status, or with an Error carrying the network failure's text (status 0).
// `done` may be called on any thread; callers go through fetch(), which
// resumes them on the UI loop.
class HttpTransport {
 public:
  using Done = std::function<void(Result<HttpResponse>)>;
  virtual ~HttpTransport() = default;
  virtual void send(HttpRequest request, Done done) = 0;

  Task<Result<HttpResponse>> fetch(HttpRequest request);

  // Told on the UI loop, after each fetch, whether any answer came.
  void observeReachability(std::function<void(bool answered)> observer) {
    reachability_ = std::move(observer);
  }

 private:
  std::function<void(bool)> reachability_;
};

std::string headerValue(const HttpHeaders& headers, std::string_view name);

}  // namespace kestrova
