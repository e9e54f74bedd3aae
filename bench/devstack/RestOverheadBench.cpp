// REST round trip against the same query run directly through libpq. The
// query is a 50-row embedded select (chapters with their course, the course's
// teacher and the chapter's lessons); the direct side runs the very SQL the
// REST layer builds, so the difference is HTTP, the gateway, JWT checks and
// the per-request transaction.
//
// Needs a running devstack: KESTROVA_DEVSTACK_ENV names its env file.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <memory>

#include "Http.h"
#include "Runner.h"
#include "rest/Catalog.h"
#include "rest/QueryParser.h"
#include "rest/SqlBuilder.h"
#include "tests/support/DevstackEnv.h"

namespace {
namespace http = boost::beast::http;

// Decoded, the select reads
// id,title,position,course:courses(title,teacher:profiles!teacher_id(name)),lessons(id,title).
// Both sides start from this one constant, so they cannot drift into timing different queries.
constexpr const char* kTarget =
    "/rest/v1/chapters?select=id%2Ctitle%2Cposition%2Ccourse%3Acourses%28title%2C"
    "teacher%3Aprofiles%21teacher_id%28name%29%29%2Clessons%28id%2Ctitle%29&order=id.asc&limit=50";

const std::map<std::string, std::string>& env() {
  // The env file is read on the first call and kept for all the cases.
  static const auto values = kestrova::test_support::readDevstackEnv();
  return values;
}

void restRoundTrip(benchmark::State& state) {
  // Checked first because at() throws on a missing key; here the case ends with a reason instead.
  if (!env().contains("SUPABASE_URL")) {
    state.SkipWithError("KESTROVA_DEVSTACK_ENV is not set");
    return;
  }
  const std::string& url = env().at("SUPABASE_URL");
  std::string port = url.substr(url.rfind(':') + 1);
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  // Connected before the loop and reused, so the figure holds no connection set-up.
  stream.connect(boost::asio::ip::tcp::resolver(io).resolve("127.0.0.1", port));
  // 11 stands for HTTP/1.1, whose connections stay open between requests by default.
  http::request<http::string_body> req{http::verb::get, kTarget, 11};
  req.set(http::field::host, "127.0.0.1");
  req.set("apikey", env().at("SUPABASE_ANON_KEY"));
  req.set(http::field::authorization, "Bearer " + env().at("SUPABASE_ANON_KEY"));
  // Kept across passes, since a read may take in more bytes than one message needs and leave the
  // rest here for the next read.
  boost::beast::flat_buffer buffer;
  size_t bytes = 0;
  for (auto _ : state) {
    http::write(stream, req);
    // A new response for each read, so nothing from the previous answer remains in it.
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    // An empty JSON array is two bytes, so a body under three means no rows came back and the
    // timing would be worthless.
    if (res.result_int() != 200 || res.body().size() < 3) {
      state.SkipWithError(("REST request failed: " + res.body()).c_str());
      break;
    }
    bytes = res.body().size();
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
}

void directLibpq(benchmark::State& state, bool asCaller) {
  if (!env().contains("DEVSTACK_DB_URL")) {
    state.SkipWithError("KESTROVA_DEVSTACK_ENV is not set");
    return;
  }
  // The deleter closes the connection on every way out, including the early return below.
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
      PQconnectdb(env().at("DEVSTACK_DB_URL").c_str()), &PQfinish);
  // A second connection, used only to load the catalogue; the timed query runs on the first one.
  devstack::PgConnection catalogConnection(env().at("DEVSTACK_DB_URL"));
  auto catalog = devstack::rest::Catalog::load(catalogConnection);
  auto target = devstack::parseTarget(kTarget);
  auto query = devstack::rest::parseQuery(target->query);
  if (!catalog || !query) {
    state.SkipWithError("could not build the query");
    return;
  }
  auto statement = devstack::rest::SqlBuilder(*catalog.value())
                       .read(*catalog.value()->table("chapters"), query.value(), {});
  if (asCaller) {
    // Plain SET lasts for the session, so the role and claims hold for each execution that follows
    // and cost nothing inside the loop.
    PQclear(PQexec(conn.get(), "SET ROLE anon"));
    PQclear(PQexec(conn.get(), "SET request.jwt.claims = '{\"role\":\"anon\"}'"));
  }
  std::vector<const char*> params;
  // These pointers borrow from the statement's own strings, so the statement must outlive the
  // loop. A parameter without a value becomes a null pointer, which libpq sends as SQL NULL.
  for (const auto& p : statement->params) params.push_back(p ? p->c_str() : nullptr);
  // Prepared once, as the REST layer keeps its statements, so both sides
  // skip planning alike.
  PQclear(PQprepare(conn.get(), "read", statement->sql.c_str(), static_cast<int>(params.size()),
                    nullptr));
  size_t bytes = 0;
  for (auto _ : state) {
    // Null lengths and formats mean text parameters, and the final 0 asks for text results.
    PGresult* result = PQexecPrepared(conn.get(), "read", static_cast<int>(params.size()),
                                      params.data(), nullptr, nullptr, 0);
    // A query that succeeds with no rows also counts as a failure, as on the REST side.
    const bool read = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0;
    if (read) bytes = static_cast<size_t>(PQgetlength(result, 0, 0));
    // Freed before the error branch so that both paths release it. The message below comes from
    // the connection and stays readable.
    PQclear(result);
    if (!read) {
      state.SkipWithError(("query failed: " + std::string(PQerrorMessage(conn.get()))).c_str());
      break;
    }
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
}

// Wall time, because most of a round trip is spent waiting on the socket, which CPU time would
// miss.
BENCHMARK(restRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(kestrova::bench::repeated(5))
    ->ReportAggregatesOnly();
// Runs as the connection's own role; the next case switches to anon, so comparing them shows what
// that role adds.
BENCHMARK_CAPTURE(directLibpq, superuser, false)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(kestrova::bench::repeated(5))
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(directLibpq, anon, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(kestrova::bench::repeated(5))
    ->ReportAggregatesOnly();

}  // namespace
