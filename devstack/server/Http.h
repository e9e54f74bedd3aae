#pragma once

// Request decoding and answer building shared by every route of the core.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ApiError.h"
#include "Context.h"

namespace devstack {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Percent-decodes; with `plusIsSpace` a '+' becomes a space, as form encoding
// (and therefore postgrest-js) writes it. Invalid escapes give nothing.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// Splits the target into its path and its decoded query parameters, keeping
// repeated names in order.
struct Target {
  std::string path;
  QueryParams query;
};
std::optional<Target> parseTarget(std::string_view target);

std::optional<std::string> queryValue(const QueryParams& query, std::string_view name);
std::string headerValue(const HttpRequest& request, std::string_view name);

// The bearer token of the Authorization header, if any.
std::optional<std::string> bearerToken(const HttpRequest& request);

// The address the request's connection came from. The core records it in
// every request it reads, replacing anything a client sent under that name,
// so limits per client cannot be dodged by a header.
void recordClientAddress(HttpRequest& request, const std::string& address);
std::string clientAddress(const HttpRequest& request);

// Every answer may be read by a page of another loopback origin.
void addCorsHeaders(HttpResponse& response);
HttpResponse preflight(const HttpRequest& request);

HttpResponse makeResponse(const HttpRequest& request, int status, std::string contentType,
                          std::string body);
HttpResponse jsonResponse(const HttpRequest& request, int status, const nlohmann::json& body);
HttpResponse emptyResponse(const HttpRequest& request, int status);

}  // namespace devstack
