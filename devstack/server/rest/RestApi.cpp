/*
 * Answers requests under the REST prefix by turning each into a SQL statement and the result into
 * an HTTP response. The call operator checks path, preflight, API key, caller and schema in that
 * order, then hands the rest of the path to a table handler or a function handler. Both look names
 * up through the shared catalog cache, let SqlBuilder write a Statement and pass it to `run`,
 * which executes it in one transaction and reduces the result to an Outcome. ApiError values
 * returned on the way become responses through errorResponse.
 */
#include "RestApi.h"

#include "../Gateway.h"
#include "../Http.h"
#include "../JsonBody.h"
#include "QueryParser.h"
#include "SqlBuilder.h"

namespace devstack::rest {
namespace http = boost::beast::http;

namespace {

constexpr std::string_view kPrefix = "/rest/v1";
constexpr std::string_view kObjectType = "application/vnd.pgrst.object+json";

// What the Prefer header asked for; the initial values hold when the header is absent.
struct Preferences {
  bool representation = false;
  bool count = false;
  WriteOptions::OnConflict resolution = WriteOptions::OnConflict::error;
  bool missingDefault = false;
  // Recognised preferences in header order, kept so that setApplied can report them back to the
  // client.
  std::vector<std::string> applied;
};

// Unknown items are skipped without an error. For example, "return=representation, foo=1,
// count=planned" sets representation and count and leaves applied as return=representation and
// count=exact.
Preferences parsePrefer(const std::string& header) {
  Preferences p;
  size_t start = 0;
  // With `<=`, an empty header or a trailing comma still yields one empty item; it matches
  // nothing, and the break below ends the loop.
  while (start <= header.size()) {
    auto comma = header.find(',', start);
    std::string item = header.substr(start, comma == std::string::npos ? comma : comma - start);
    // For an item of blanks only, the search gives npos and the whole item goes; the next line
    // then computes npos + 1 = 0, which is valid on an empty string.
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    bool known = true;
    if (item == "return=representation") {
      p.representation = true;
    } else if (item == "count=exact" || item == "count=planned" || item == "count=estimated") {
      // All three count modes run an exact count, so the reported preference is rewritten to say
      // what was really applied.
      p.count = true;
      item = "count=exact";
    } else if (item == "resolution=merge-duplicates") {
      p.resolution = WriteOptions::OnConflict::merge;
    } else if (item == "resolution=ignore-duplicates") {
      p.resolution = WriteOptions::OnConflict::ignore;
    } else if (item == "missing=default") {
      p.missingDefault = true;
    } else {
      // Minimal is already the default, so it changes no field but still counts as applied.
      known = item == "return=minimal";
    }
    if (known) p.applied.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return p;
}

HttpResponse errorResponse(const HttpRequest& request, const ApiError& error) {
  auto response = jsonResponse(request, error.status, error.body());
  // Token errors also carry the Bearer challenge header, so a client can tell a rejected token
  // from other failures by the header alone.
  if (error.status == 401 && error.code.starts_with("PGRST30")) {
    response.set(http::field::www_authenticate,
                 "Bearer error=\"invalid_token\", error_description=\"" + error.message + "\"");
  }
  return response;
}

// The result of `run`: body is empty when the database gave NULL or the statement returns no rows
// by kind, and total is set only when a count was requested.
struct Outcome {
  std::optional<std::string> body;
  long rows = 0;
  std::optional<long long> total;
};

class RestApi {
 public:
  RestApi(const ServerContext& context, const Jwt& jwt, PgPool& pool)
      : context_(context), jwt_(jwt), pool_(pool), catalogs_(pool) {}

  // Gives nullopt when the target does not parse or lies outside the prefix. The slash is part of
  // the test, so "/rest/v1" and "/rest/v1/users" match while "/rest/v1x" does not.
  std::optional<HttpResponse> operator()(const HttpRequest& request) {
    auto target = parseTarget(std::string_view(request.target().data(), request.target().size()));
    if (!target ||
        !(target->path == kPrefix || target->path.starts_with(std::string(kPrefix) + "/"))) {
      return std::nullopt;
    }
    // Must come before the key check, because browsers send a CORS preflight without the custom
    // headers of the real request.
    if (request.method() == http::verb::options) return preflight(request);
    if (auto refused = refuseWithoutApiKey(request, target->query, context_)) return refused;
    auto caller = identifyCaller(request, jwt_);
    if (!caller) return errorResponse(request, caller.error());

    bool reading = request.method() == http::verb::get || request.method() == http::verb::head;
    // Reads name their schema in Accept-Profile and writes in Content-Profile; an absent header
    // means public.
    std::string profile = headerValue(request, reading ? "accept-profile" : "content-profile");
    if (!profile.empty() && profile != "public") {
      return errorResponse(request, {406, "PGRST106", "Invalid schema: " + profile, nullptr,
                                     "Only the following schemas are exposed: public"});
    }
    // Drops the prefix and its slash: "/rest/v1/users" leaves "users". The min keeps a bare
    // "/rest/v1" (8 characters, cut at 9) from making substr throw and gives an empty rest
    // instead.
    std::string rest = target->path.substr(std::min(target->path.size(), kPrefix.size() + 1));
    if (rest.empty()) return rootDocument(request);
    auto answer = rest.starts_with("rpc/")
                      ? callFunction(request, *target, rest.substr(4), caller.value())
                      : tableRequest(request, *target, rest, caller.value());
    if (!answer) return errorResponse(request, answer.error());
    return std::move(answer.value());
  }

 private:
  // The table pointer comes from the catalog, so the two are returned together; callers keep the
  // shared pointer for as long as they use the table.
  ApiResult<std::pair<std::shared_ptr<const Catalog>, const Table*>> findTable(
      const std::string& name) {
    return catalogs_.lookUp([&](const Catalog& cat) -> ApiResult<const Table*> {
      if (const Table* t = cat.table(name)) return t;
      return ApiError{404, "PGRST205",
                      "Could not find the table 'public." + name + "' in the schema cache"};
    });
  }

  // PostgREST answers its root with an OpenAPI document; clients only probe it.
  static HttpResponse rootDocument(const HttpRequest& request) {
    return jsonResponse(request, 200,
                        {{"swagger", "2.0"},
                         {"info", {{"title", "devstack REST"}, {"version", "12"}}},
                         {"paths", nlohmann::json::object()}});
  }

  // Runs `statement` in one transaction as the caller; a `single` request
  // that did not touch exactly one row is refused and rolled back. BEGIN,
  // the caller's settings, the statement and, when nothing can refuse the
  // outcome any more, COMMIT travel to the database in one round trip.
  ApiResult<Outcome> run(const HttpRequest& request, const Target& target, const Caller& caller,
                         const Statement& statement, bool readOnly, bool single) {
    // The third argument `true` makes every setting local to the transaction, so the caller's role
    // and claims are gone once it ends and do not reach the next user of the pooled connection. $1
    // serves both the role and the role claim.
    static const std::string kSetup =
        "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
        "set_config('request.jwt.claim.sub', $3, true), "
        "set_config('request.jwt.claim.role', $1, true), "
        "set_config('request.jwt.claim.email', $4, true), "
        "set_config('request.method', $5, true), set_config('request.path', $6, true), "
        "set_config('search_path', 'public, extensions', true)";
    // The order must match $1 to $6 in kSetup. The commands hold a pointer to this object, so it
    // has to live until the pipeline has run.
    PgParams settings{caller.role,
                      caller.claims.dump(),
                      claimText(caller.claims, "sub"),
                      claimText(caller.claims, "email"),
                      std::string(request.method_string()),
                      target.path};
    // A read-only transaction has nothing to undo, so it may commit at once.
    bool commitAtOnce = readOnly || !single;
    // The positions matter: BEGIN is result 0, the settings are result 1, and the statement, if
    // there is one, is result 2, which is read by that index below.
    std::vector<PgCommand> commands{{readOnly ? "BEGIN READ ONLY" : "BEGIN"},
                                    {kSetup, &settings, true}};
    bool hasStatement = statement.kind != Statement::Kind::none;
    if (hasStatement) commands.push_back({statement.sql, &statement.params, true});
    if (commitAtOnce) commands.push_back({"COMMIT"});

    auto connection = pool_.acquire();
    auto results = connection->pipeline(commands);
    auto outcome = [&]() -> ApiResult<Outcome> {
      // The first failure in command order decides the error, and that includes a COMMIT sent
      // along in the pipeline.
      for (const auto& result : results) {
        if (!result.ok()) return result.toApiError(caller.anonymous());
      }
      Outcome o;
      // Nothing to execute, as for an insert of an empty array. The row count stays 0, so a
      // `single` request is still refused by singleCheck.
      if (!hasStatement) {
        o.body = "[]";
      } else if (const PgResult& result = results[2]; statement.kind == Statement::Kind::rows) {
        // A rows statement always answers with one row of body, row count and total, in the column
        // order SqlBuilder's `answer` writes.
        o.body = result.optional(0, 0);
        o.rows = std::stol(std::string(result.get(0, 1)));
        if (!result.isNull(0, 2)) o.total = std::stoll(std::string(result.get(0, 2)));
      } else {
        o.rows = result.affectedRows();
      }
      if (auto refused = singleCheck(single, o)) return *refused;
      return o;
    }();
    // Still open after an error, or for a single-object write whose COMMIT was held back until the
    // row count was known. That COMMIT can itself fail, for instance on a deferred constraint, and
    // then the error replaces the good outcome.
    if (connection->transactionOpen()) {
      auto end = connection->exec(outcome.ok() ? "COMMIT" : "ROLLBACK");
      if (outcome.ok() && !end.ok()) return end.toApiError(caller.anonymous());
    }
    return outcome;
  }

  // Passes everything when no single object was asked for; otherwise 0 rows and 2 rows are refused
  // alike.
  static std::optional<ApiError> singleCheck(bool single, const Outcome& outcome) {
    if (!single || outcome.rows == 1) return std::nullopt;
    return ApiError{406, "PGRST116", "Cannot coerce the result to a single JSON object",
                    "The result contains " + std::to_string(outcome.rows) + " rows"};
  }

  // PostgREST's answer to every body it cannot take; what was wrong goes in
  // the details.
  static ApiResult<nlohmann::json> parseBody(const HttpRequest& request) {
    auto body = parseJsonBody(request.body());
    if (!body) return ApiError{400, "PGRST102", "Empty or invalid json", body.error().message};
    return body;
  }

  ApiResult<HttpResponse> tableRequest(const HttpRequest& request, const Target& target,
                                       const std::string& name, const Caller& caller) {
    auto found = findTable(name);
    if (!found) return found.error();
    const auto& [cat, table] = found.value();
    auto query = parseQuery(target.query);
    if (!query) return query.error();
    // Has to run before the statement is built, since it writes the header's window into the
    // query's top level.
    applyRangeHeader(request, query.value());
    Preferences prefer = parsePrefer(headerValue(request, "prefer"));
    bool single = headerValue(request, "accept").find(kObjectType) != std::string::npos;
    SqlBuilder builder(*cat);
    WriteOptions write{single, prefer.representation, prefer.resolution, prefer.missingDefault};

    // A placeholder error: each case below either assigns a real result or returns.
    ApiResult<Statement> statement = ApiError{};
    int status = 200;
    bool readOnly = false;
    switch (request.method()) {
      case http::verb::get:
      case http::verb::head:
        statement = builder.read(*table, query.value(), {single, prefer.count});
        readOnly = true;
        break;
      case http::verb::post: {
        auto body = parseBody(request);
        if (!body) return body.error();
        statement = builder.insert(*table, query.value(), body.value(), write);
        status = 201;
        break;
      }
      case http::verb::patch: {
        auto body = parseBody(request);
        if (!body) return body.error();
        statement = builder.update(*table, query.value(), body.value(), write);
        status = prefer.representation ? 200 : 204;
        break;
      }
      case http::verb::delete_:
        statement = builder.remove(*table, query.value(), write);
        status = prefer.representation ? 200 : 204;
        break;
      default:
        return ApiError{405, "PGRST117",
                        "Unsupported HTTP method: " + std::string(request.method_string())};
    }
    if (!statement) return statement.error();
    auto outcome = run(request, target, caller, statement.value(), readOnly, single);
    if (!outcome) return outcome.error();

    HttpResponse response;
    bool withBody = readOnly || prefer.representation;
    if (withBody) {
      // The fallback covers a body that came back as NULL.
      std::string body = outcome->body.value_or(single ? "null" : "[]");
      response =
          makeResponse(request, status,
                       std::string(single ? kObjectType : "application/json") + "; charset=utf-8",
                       std::move(body));
    } else {
      response = emptyResponse(request, status);
    }
    if (readOnly) {
      long long offset = 0;
      // The empty path is the top level of the query; its offset may come from the URL or from the
      // Range header.
      if (auto it = query->levels.find(""); it != query->levels.end() && it->second.offset) {
        offset = *it->second.offset;
      }
      std::string total = outcome->total ? std::to_string(*outcome->total) : "*";
      std::string range = outcome->rows > 0 ? std::to_string(offset) + "-" +
                                                  std::to_string(offset + outcome->rows - 1)
                                            : "*";
      response.set(http::field::content_range, range + "/" + total);
      // Partial only when the total is known and rows remain after this window: 20 + 10 < 45 gives
      // 206, while 40 + 5 = 45 stays 200.
      if (outcome->total && offset + outcome->rows < *outcome->total) {
        response.result(http::status::partial_content);
      }
    } else {
      response.set(http::field::content_range, "*/*");
    }
    setApplied(response, prefer);
    return response;
  }

  // Turns an inclusive range into offset and limit: "0-9" becomes offset 0 and limit 10, and "10-"
  // becomes offset 10 with no limit. Values already given in the URL win, each on its own.
  static void applyRangeHeader(const HttpRequest& request, Query& query) {
    std::string range = headerValue(request, "range");
    auto dash = range.find('-');
    if (range.empty() || dash == std::string::npos) return;
    auto& top = query.levels[""];
    try {
      long long from = std::stoll(range.substr(0, dash));
      if (!top.offset) top.offset = from;
      if (dash + 1 < range.size() && !top.limit) {
        long long to = std::stoll(range.substr(dash + 1));
        // A reversed range such as "9-0" sets no limit, though its start has already been taken as
        // the offset.
        if (to >= from) top.limit = to - from + 1;
      }
    } catch (const std::exception&) {
      // An unreadable Range header is ignored, as PostgREST does.
    }
  }

  static void setApplied(HttpResponse& response, const Preferences& prefer) {
    std::string applied;
    for (const auto& p : prefer.applied) applied += (applied.empty() ? "" : ", ") + p;
    if (!applied.empty()) response.set("Preference-Applied", applied);
  }

  // Arguments come from the query string or the JSON body; their names choose the overload, and
  // its volatility chooses the transaction mode.
  ApiResult<HttpResponse> callFunction(const HttpRequest& request, const Target& target,
                                       const std::string& name, const Caller& caller) {
    bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    if (!get && request.method() != http::verb::post) {
      return ApiError{405, "PGRST101", "Only GET and POST are allowed for functions"};
    }
    nlohmann::json arguments = nlohmann::json::object();
    if (get) {
      for (const auto& [key, value] : target.query) {
        // The key is the gateway's credential. Any other query parameter counts as an argument,
        // always as a string, and a repeated name keeps its last value.
        if (key != "apikey") arguments[key] = value;
      }
    } else if (request.body().find_first_not_of(" \t\r\n") != std::string::npos) {
      // Reached only for a body with something other than whitespace; a blank one leaves the empty
      // object, which calls the function without arguments.
      auto body = parseBody(request);
      if (!body) return body.error();
      if (!body->is_object()) return ApiError{400, "PGRST102", "Empty or invalid json"};
      arguments = std::move(body).value();
    }
    auto found =
        catalogs_.lookUp([&](const Catalog& cat) { return pickFunction(cat, name, arguments); });
    if (!found) return found.error();
    const auto& [cat, function] = found.value();
    bool single = headerValue(request, "accept").find(kObjectType) != std::string::npos;
    auto statement = SqlBuilder(*cat).call(*function, arguments, single);
    if (!statement) return statement.error();
    // A volatile function called by GET also runs read-only, so PostgreSQL rejects any write it
    // attempts.
    bool readOnly = get || !function->isVolatile;
    // A function that returns no set always reports one row, so only sets need the check.
    bool checksSingle = single && function->returnsSet;
    auto outcome = run(request, target, caller, statement.value(), readOnly, checksSingle);
    if (!outcome) return outcome.error();
    // The function returns void, so there is no value to send.
    if (statement->kind == Statement::Kind::command) return emptyResponse(request, 204);
    return makeResponse(request, 200, "application/json; charset=utf-8",
                        outcome->body.value_or("null"));
  }

  // The three references must outlive this object; only the catalog cache is its own.
  const ServerContext& context_;
  const Jwt& jwt_;
  PgPool& pool_;
  CatalogCache catalogs_;
};

}  // namespace

// The handler shares ownership of the RestApi, so copies of it use the same catalog cache.
RequestHandler makeRestApi(const ServerContext& context, const Jwt& jwt, PgPool& pool) {
  auto api = std::make_shared<RestApi>(context, jwt, pool);
  return [api](const HttpRequest& request) { return (*api)(request); };
}

}  // namespace devstack::rest
