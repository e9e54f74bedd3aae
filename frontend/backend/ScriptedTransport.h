#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/backend/HttpTransport.h"

namespace kestrova {

// A transport for tests: records every request and answers from a script.
// A rule matches on the method ("*" for any) and a part of the address; the
// newest matching rule answers. Unmatched requests get 404.
class ScriptedTransport final : public HttpTransport {
 public:
  using Responder = std::function<Result<HttpResponse>(const HttpRequest&)>;

  void on(std::string method, std::string urlPart, Responder responder);
  void on(std::string method, std::string urlPart, int status, std::string body);
  // Same, but answers only the next matching request.
  void once(std::string method, std::string urlPart, int status, std::string body);

  void send(HttpRequest request, Done done) override;

  const std::vector<HttpRequest>& requests() const { return requests_; }
  // The requests whose address contains urlPart.
  std::vector<HttpRequest> requestsTo(const std::string& urlPart) const;
  void clearRequests() { requests_.clear(); }

  static HttpResponse json(int status, std::string body);

 private:
  struct Rule {
    std::string method;
    std::string urlPart;
    Responder responder;
    bool once = false;
  };
  std::vector<Rule> rules_;
  std::vector<HttpRequest> requests_;
};

}  // namespace kestrova
