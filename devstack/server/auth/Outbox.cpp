/*
 * Returns the stored mails as one JSON array. The handler declines any path but its own by
 * returning nothing, answers a preflight before the key check because browsers send preflights
 * without the key, and only then queries the database. It captures the context and the pool by
 * reference, so both must outlive it.
 */
#include "Outbox.h"

#include "../Gateway.h"
#include "../Http.h"

namespace devstack::auth {
namespace http = boost::beast::http;

RequestHandler makeOutbox(const ServerContext& context, PgPool& pool) {
  return [&context, &pool](const HttpRequest& request) -> std::optional<HttpResponse> {
    auto target = parseTarget(std::string_view(request.target().data(), request.target().size()));
    if (!target || target->path != "/devstack/v1/outbox") return std::nullopt;
    if (request.method() == http::verb::options) return preflight(request);
    if (!presentsServiceKey(request, context)) {
      return jsonResponse(request, 401,
                          {{"message", "The outbox needs the service_role key as apikey"}});
    }
    if (request.method() != http::verb::get) {
      return jsonResponse(request, 405, {{"message", "Method not allowed"}});
    }
    auto email = queryValue(target->query, "email");
    auto connection = pool.acquire();
    // PostgreSQL builds the whole array, so one text cell is the response body. Without an email
    // parameter $1 is null and no row is filtered out.
    auto result = connection->exec(
        "SELECT coalesce(json_agg(json_build_object('id', id, 'to', recipient, 'kind', kind, "
        "'subject', subject, 'body', body, 'link', link, 'code', code, 'token', "
        "substring(link from 'token=([0-9a-f]+)'), 'created_at', created_at) ORDER BY id), "
        "'[]')::text FROM auth.outbox WHERE $1::text IS NULL OR recipient = lower($1)",
        {email});
    if (!result.ok()) return jsonResponse(request, 500, {{"message", result.errorMessage()}});
    return makeResponse(request, 200, "application/json; charset=utf-8",
                        std::string(result.get(0, 0)));
  };
}

}  // namespace devstack::auth
