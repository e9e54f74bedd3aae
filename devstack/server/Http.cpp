/*
 * Turns raw request targets and headers into decoded values, and builds answers that carry the
 * CORS headers. parseTarget splits first and decodes each piece with percentDecode afterwards; its
 * query list is what queryValue searches. jsonResponse and emptyResponse both go through
 * makeResponse, while preflight builds its own bodiless answer.
 */
#include "Http.h"

namespace devstack {
namespace http = boost::beast::http;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both hex digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
      // "%41" passes and gives 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = hexValue(text[i + 1]);
      int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<Target> parseTarget(std::string_view target) {
  Target result;
  auto question = target.find('?');
  // A '+' in the path stays a plus; only query names and values read it as a space. Without a '?',
  // substr takes the whole target.
  auto path = percentDecode(target.substr(0, question), false);
  if (!path) return std::nullopt;
  result.path = std::move(*path);
  if (question == std::string_view::npos) return result;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or after a trailing '&', are skipped rather than stored as
    // nameless parameters.
    if (pair.empty()) continue;
    // Splitting at the first '=' before decoding keeps later ones in the value: "id=eq.a=b" gives
    // "id" and "eq.a=b", and an escaped "%3D" or "%26" never separates anything. A pair without
    // '=' gets an empty value.
    auto eq = pair.find('=');
    auto name = percentDecode(pair.substr(0, eq), true);
    auto value = percentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
    // One bad escape refuses the whole target, not just its pair.
    if (!name || !value) return std::nullopt;
    result.query.emplace_back(std::move(*name), std::move(*value));
  }
  return result;
}

std::optional<std::string> queryValue(const QueryParams& query, std::string_view name) {
  // The first of several equal names wins; callers that need the repeats must walk the list
  // themselves.
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string headerValue(const HttpRequest& request, std::string_view name) {
  auto it = request.find(boost::beast::string_view(name.data(), name.size()));
  if (it == request.end()) return {};
  return std::string(it->value());
}

std::optional<std::string> bearerToken(const HttpRequest& request) {
  std::string value = headerValue(request, "authorization");
  if (value.size() < 7) return std::nullopt;
  std::string scheme = value.substr(0, 7);
  // The scheme is matched in any letter case. The cast to unsigned char matters because tolower is
  // undefined for negative values other than EOF.
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::nullopt;
  auto token = value.substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  if (token.empty()) return std::nullopt;
  return token;
}

void addCorsHeaders(HttpResponse& response) {
  response.set(http::field::access_control_allow_origin, "*");
  // Browsers hide response headers outside a short default list from scripts of another origin
  // unless they are named here.
  response.set(http::field::access_control_expose_headers,
               "Content-Range, Content-Location, Preference-Applied, X-Supabase-Api-Version, "
               "x-sb-error-code, Range, Accept-Ranges");
}

HttpResponse preflight(const HttpRequest& request) {
  HttpResponse response{http::status::no_content, request.version()};
  addCorsHeaders(response);
  response.set(http::field::access_control_allow_methods,
               "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
  response.set(http::field::access_control_allow_headers,
               "apikey, authorization, content-type, prefer, x-client-info, accept-profile, "
               "content-profile, range, range-unit, x-supabase-api-version, accept");
  response.set(http::field::access_control_max_age, "86400");
  response.keep_alive(request.keep_alive());
  return response;
}

HttpResponse makeResponse(const HttpRequest& request, int status, std::string contentType,
                          std::string body) {
  HttpResponse response{static_cast<http::status>(status), request.version()};
  addCorsHeaders(response);
  if (!contentType.empty()) response.set(http::field::content_type, contentType);
  response.body() = std::move(body);
  response.keep_alive(request.keep_alive());
  // Sets the length header from the body, so it must come after the body is assigned.
  response.prepare_payload();
  return response;
}

HttpResponse jsonResponse(const HttpRequest& request, int status, const nlohmann::json& body) {
  // With the default handler, dump throws on invalid UTF-8; replace writes U+FFFD instead, so text
  // echoed from a request cannot stop the answer.
  return makeResponse(request, status, "application/json; charset=utf-8",
                      body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

HttpResponse emptyResponse(const HttpRequest& request, int status) {
  return makeResponse(request, status, "", "");
}

namespace {
constexpr const char* kClientAddressHeader = "X-Devstack-Client-Address";
}  // namespace

void recordClientAddress(HttpRequest& request, const std::string& address) {
  // set replaces an existing field of this name, where insert would add a second one beside it.
  request.set(kClientAddressHeader, address);
}

std::string clientAddress(const HttpRequest& request) {
  return headerValue(request, kClientAddressHeader);
}

}  // namespace devstack
