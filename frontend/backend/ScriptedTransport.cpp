/*
 * Keeps a log of requests and a list of rules, and answers each request on the spot: send() logs
 * it, searches the rules from newest to oldest and calls done before it returns. The on()
 * overloads and once() all append to the same list.
 */
#include "frontend/backend/ScriptedTransport.h"

namespace kestrova {

HttpResponse ScriptedTransport::json(int status, std::string body) {
  return HttpResponse{status, {{"content-type", "application/json"}}, std::move(body)};
}

void ScriptedTransport::on(std::string method, std::string urlPart, Responder responder) {
  rules_.push_back(Rule{std::move(method), std::move(urlPart), std::move(responder)});
}

void ScriptedTransport::on(std::string method, std::string urlPart, int status, std::string body) {
  on(std::move(method), std::move(urlPart),
     [status, body = std::move(body)](const HttpRequest&) -> Result<HttpResponse> {
       return json(status, body);
     });
}

void ScriptedTransport::once(std::string method, std::string urlPart, int status,
                             std::string body) {
  on(std::move(method), std::move(urlPart), status, std::move(body));
  // Marks the rule that on() has just appended, so it relies on on() adding at the back.
  rules_.back().once = true;
}

void ScriptedTransport::send(HttpRequest request, Done done) {
  requests_.push_back(request);
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->method != "*" && it->method != request.method) continue;
    if (request.url.find(it->urlPart) == std::string::npos) continue;
    // Copied because the erase below destroys the rule, and a callback may add rules and move the
    // list's storage.
    auto responder = it->responder;
    // A reverse iterator's base() lies one past its element, hence the step. Erasing before done
    // keeps a nested send() from using the rule again.
    if (it->once) rules_.erase(std::next(it).base());
    done(responder(request));
    return;
  }
  done(json(404, R"({"message":"No scripted answer"})"));
}

std::vector<HttpRequest> ScriptedTransport::requestsTo(const std::string& urlPart) const {
  std::vector<HttpRequest> out;
  for (const auto& r : requests_) {
    if (r.url.find(urlPart) != std::string::npos) out.push_back(r);
  }
  return out;
}

}  // namespace kestrova
