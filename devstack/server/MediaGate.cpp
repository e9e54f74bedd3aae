#include "MediaGate.h"

#include <iostream>

#include "Http.h"

namespace devstack {

namespace http = boost::beast::http;

RequestHandler makeMediaGate(PgPool& pool) {
  return [&pool](const HttpRequest& request) -> std::optional<HttpResponse> {
    std::string_view target(request.target().data(), request.target().size());
    if (!target.starts_with("/media/") || request.method() == http::verb::options) {
      return std::nullopt;
    }
    auto parsed = parseTarget(target);
    if (!parsed) return std::nullopt;
    // The path as sent: the signature covers the address as it was handed out.
    std::string path(target.substr(0, target.find('?')));
    auto connection = pool.acquire();
    auto allowed = connection->exec(
        "select private.media_allows($1, $2, $3)",
        {path, queryValue(parsed->query, "expires"), queryValue(parsed->query, "signature")});
    if (allowed.ok() && allowed.rows() == 1 && allowed.get(0, 0) == "t") return std::nullopt;
    // A stack seeded before media were signed has no gate to ask (no such
    // schema or function).
    if (!allowed.ok() && (allowed.sqlState() == "3F000" || allowed.sqlState() == "42883")) {
      return std::nullopt;
    }
    if (!allowed.ok()) {
      std::cerr << "devstack-server: media check failed: " << allowed.errorMessage() << '\n';
    }
    return jsonResponse(request, 403, {{"message", "This address has expired or is not valid"}});
  };
}

}  // namespace devstack
