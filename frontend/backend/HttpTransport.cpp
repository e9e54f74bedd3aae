#include "frontend/backend/HttpTransport.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace {
bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}
}  // namespace

std::string headerValue(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

std::string HttpRequest::header(std::string_view name) const { return headerValue(headers, name); }
std::string HttpResponse::header(std::string_view name) const { return headerValue(headers, name); }

Task<Result<HttpResponse>> HttpTransport::fetch(HttpRequest request) {
  co_return co_await Completion<Result<HttpResponse>>(
      [this, request = std::move(request)](Completer<Result<HttpResponse>> done) mutable {
        send(std::move(request), [done](Result<HttpResponse> response) { done(std::move(response)); });
      });
}

}  // namespace kestrova
