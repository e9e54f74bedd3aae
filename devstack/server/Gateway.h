#pragma once

// What the hosted API gateway checks before a request reaches REST or Auth,
// and who the caller is by its bearer token.

#include <optional>
#include <string>

#include "ApiError.h"
#include "Context.h"
#include "Http.h"
#include "Jwt.h"

namespace devstack {

// A 401 answer with the gateway's own body when `apikey` (header or query
// parameter) is missing or is neither project key; nothing when it is fine.
std::optional<HttpResponse> refuseWithoutApiKey(const HttpRequest& request,
                                                const QueryParams& query,
                                                const ServerContext& context);

// Whether the caller presents the service-role key, as `apikey` or as its
// bearer token: the devstack's own test endpoints want it.
bool presentsServiceKey(const HttpRequest& request, const ServerContext& context);

// The database role a request runs as, and the claims its policies read.
struct Caller {
  std::string role;
  nlohmann::json claims;
  bool anonymous() const { return role == "anon"; }
};

// A claim's text, or "" when it is absent or not a string.
std::string claimText(const nlohmann::json& claims, const char* name);

// No bearer token means the anonymous role; a token that does not verify is
// refused as PostgREST refuses it (401, PGRST301).
ApiResult<Caller> identifyCaller(const HttpRequest& request, const Jwt& jwt);

}  // namespace devstack
