// libFuzzer target for the HTTP handlers' request bodies: the first byte
// picks a route, the rest is the body, sent with the anon key and a signed-in
// caller's token, exactly as a client's request would arrive. Auth, the
// operator's API and the Razorpay sandbox are the real handlers over a
// database that cannot be reached (every request that gets as far as the
// database fails there); for REST the body goes through the shared reader
// into the SQL builder against a small fixed catalogue, which is where REST
// takes a body. Any crash, hang, uncaught exception or sanitizer report is a
// bug; refusals are expected.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "JsonBody.h"
#include "Jwt.h"
#include "Pg.h"
#include "auth/AuthApi.h"
#include "operator/OperatorApi.h"
#include "razorpay/Sandbox.h"
#include "rest/QueryParser.h"
#include "rest/SqlBuilder.h"

namespace {

using nlohmann::json;
namespace http = boost::beast::http;

const devstack::rest::Catalog& catalog() {
  using namespace devstack::rest;
  static const Catalog instance(
      {Table{"users",
             {{"id", "text"}, {"name", "text"}, {"user_metadata", "jsonb"}, {"streak", "int4"}},
             {"id"}},
       Table{"reviews", {{"id", "text"}, {"course_id", "text"}, {"rating", "int4"}}, {"id"}}},
      {}, {Function{"get_student_analytics", {{"p_user_id", "uuid", false}}, false, false, false}});
  return instance;
}

struct Stack {
  devstack::Jwt jwt{"fuzz-secret-fuzz-secret-fuzz-secret-32"};
  devstack::ServerContext context;
  std::unique_ptr<devstack::PgPool> pool;
  std::string bearer;
  std::vector<devstack::RequestHandler> handlers;

  Stack() {
    // Nothing listens there: every database use fails at once.
    context.conninfo = "host=/nonexistent-devstack-fuzz dbname=none connect_timeout=1";
    context.verifyJwt = [this](std::string_view token) { return jwt.verify(token).claims; };
    context.anonKey = jwt.sign({{"role", "anon"}});
    context.serviceRoleKey = jwt.sign({{"role", "service_role"}});
    context.razorpayKeyId = "rzp_test_fuzz";
    context.razorpayKeySecret = "fuzz";
    context.publicBaseUrl = "http://127.0.0.1:1";
    context.dataDir = "/nonexistent-devstack-fuzz";
    bearer = jwt.sign({{"role", "authenticated"},
                       {"sub", "00000000-0000-0000-0000-000000000001"},
                       {"session_id", "00000000-0000-0000-0000-000000000002"},
                       {"exp", 4102444800}});
    pool = std::make_unique<devstack::PgPool>(context.conninfo, 2);
    handlers = {devstack::auth::makeAuthApi(context, jwt, *pool,
                                            std::make_shared<devstack::auth::TokenPolicy>(3600)),
                devstack::makeOperatorApi(context), devstack::makeRazorpaySandbox(context)};
  }
};

struct Route {
  http::verb verb;
  const char* target;
};

constexpr Route kRoutes[] = {
    {http::verb::post, "/auth/v1/signup"},
    {http::verb::post, "/auth/v1/otp"},
    {http::verb::post, "/auth/v1/verify"},
    {http::verb::post, "/auth/v1/token?grant_type=password"},
    {http::verb::post, "/auth/v1/token?grant_type=refresh_token"},
    {http::verb::put, "/auth/v1/user"},
    {http::verb::post, "/auth/v1/recover"},
    {http::verb::post, "/api/razorpay/order"},
    {http::verb::post, "/api/razorpay/verify"},
    {http::verb::post, "/v1/checkout/pay"},
};

void restBody(std::string_view text) {
  auto body = devstack::parseJsonBody(text);
  if (!body) return;
  using namespace devstack::rest;
  SqlBuilder builder(catalog());
  auto target = devstack::parseTarget("/rest/v1/users?id=eq.1&select=id,name");
  if (!target) return;
  auto query = parseQuery(target->query);
  if (!query) return;
  const Table& users = *catalog().table("users");
  (void)builder.insert(users, query.value(), body.value(), {true, true});
  (void)builder.update(users, query.value(), body.value(), {});
  if (body->is_object()) {
    (void)builder.call(*catalog().functions("get_student_analytics").front(), body.value(), false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Stack stack;
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t pick = data[0] % (std::size(kRoutes) + 1);
  if (pick == std::size(kRoutes)) {
    restBody(body);
    return 0;
  }
  devstack::HttpRequest request{kRoutes[pick].verb, kRoutes[pick].target, 11};
  request.set("apikey", stack.context.anonKey);
  request.set(http::field::authorization, "Bearer " + stack.bearer);
  request.set(http::field::content_type, "application/json");
  request.body() = std::string(body);
  request.prepare_payload();
  for (const auto& handler : stack.handlers) {
    if (auto response = handler(request)) {
      (void)response->body().size();
      break;
    }
  }
  return 0;
}
