/*
 * Wraps the callback-style send() in an awaitable fetch() and gives network failures one common
 * form. Any failure send() reports is logged and replaced by a fixed message and code, which
 * isTransportFailure() recognises later. Header lookups ignore case and serve requests and
 * responses alike.
 */
#include "frontend/backend/HttpTransport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "frontend/backend/TransportFailure.h"
#include "frontend/runtime/Completion.h"

namespace kestrova {

namespace {
bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}
}  // namespace

std::string headerValue(const HttpHeaders& headers, std::string_view name) {
  // With repeated headers the first one wins. A missing header and an empty one look the same to
  // the caller.
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

std::string HttpRequest::header(std::string_view name) const {
  return headerValue(headers, name);
}
std::string HttpResponse::header(std::string_view name) const {
  return headerValue(headers, name);
}

Task<Result<HttpResponse>> HttpTransport::fetch(HttpRequest request) {
  auto pending = std::make_shared<HttpRequest>(std::move(request));
  // The shared pointer lets this const lambda move the request out, so the exchange can be started
  // only once.
  Completion<Result<HttpResponse>> exchange([this, pending](Completer<Result<HttpResponse>> done) {
    send(std::move(*pending), [done](Result<HttpResponse> response) {
      // A transport answers with an error only when no response came at all.
      if (!response) response = transportFailure(response.error().message);
      done(std::move(response));
    });
  });
  auto response = co_await exchange;
  // A 500 counts as reached too; only a transport failure reports false.
  if (reachability_) reachability_(response.ok());
  co_return response;
}

Error transportFailure(std::string_view detail) {
  // The length is passed because a string_view need not end in a zero byte.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  return Error{std::string(kUnreachableMessage), 0, std::string(kTransportFailureCode)};
}

bool isTransportFailure(const Error& error) {
  return error.code == kTransportFailureCode;
}

}  // namespace kestrova
