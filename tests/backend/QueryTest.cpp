/*
 * Checks both halves of a database query against a fake HTTP transport. The first table builds
 * queries and compares the resulting request, with its method, URL, headers and body, without
 * sending it. The later tests register an answer on the fixture's fake HTTP object, run the query
 * and check the data or error that comes back. A new fixture for each case keeps registered
 * answers and recorded requests from leaking into the next one.
 */
#include <gtest/gtest.h>

#include "frontend/backend/TransportFailure.h"
#include "tests/backend/BackendFixture.h"

namespace kestrova {
namespace {

using testing::BackendFixture;

// One query and the exact request it must turn into. An empty accept, prefer or body means that
// the header or body must read as empty, not that the check is skipped.
struct QueryCase {
  // Becomes part of the test's name, so it must be unique in the table and hold no spaces or
  // punctuation.
  const char* name;
  // A function rather than a finished query, because the table is set up before the test body
  // creates its fixture and client.
  std::function<Query(BackendClient&)> build;
  const char* method;
  const char* url;  // after https://abcd.supabase.co/rest/v1/
  const char* accept;
  const char* prefer;
  const char* body;
};

const char* const kBase = "https://abcd.supabase.co/rest/v1/";

// The leading :: is needed: inside kestrova, plain testing would find the project's own testing
// namespace instead of GoogleTest's.
class QueryShape : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryShape, IsBuiltAsTheOfficialClientBuildsIt) {
  BackendFixture f;
  const auto& c = GetParam();
  // request() gives the request as it would go out, so these cases need no registered answer.
  auto request = c.build(*f.client).request();
  EXPECT_EQ(request.method, c.method);
  EXPECT_EQ(request.url, std::string(kBase) + c.url);
  EXPECT_EQ(request.header("Accept"), c.accept);
  EXPECT_EQ(request.header("Prefer"), c.prefer);
  // Reads name their schema in Accept-Profile and writes in Content-Profile. DELETE counts as a
  // write here, so it must carry the JSON content type even though its body is empty.
  const bool reads = std::string(c.method) == "GET";
  EXPECT_EQ(request.header(reads ? "Accept-Profile" : "Content-Profile"), "public");
  EXPECT_EQ(request.header("Content-Type"), reads ? "" : "application/json");
  EXPECT_EQ(request.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, QueryShape,
    ::testing::Values(
        QueryCase{
            "EmbedsAliasesBooleanAndDescendingOrder",
            [](BackendClient& c) {
              // Blanks and the line break outside quotes must vanish from the column list: "id,
              // title" becomes id%2Ctitle. Parentheses, colons and exclamation marks are
              // percent-encoded, while the asterisk stays as it is. The boolean is written as the
              // word true.
              return c.from("courses")
                  .select(
                      "id, title, teacher:users!teacher_id(name, profile_image),\n"
                      "  chapters(id, attachments (*), lessons (*))")
                  .eq("is_published", true)
                  .order("created_at", {.ascending = false});
            },
            "GET",
            "courses?select=id%2Ctitle%2Cteacher%3Ausers%21teacher_id%28name%2Cprofile_image%29"
            "%2Cchapters%28id%2Cattachments%28*%29%2Clessons%28*%29%29&is_published=eq.true"
            "&order=created_at.desc",
            "", "", ""},
        QueryCase{
            "SingleAsksForAnObjectAndEncodesSpaces",
            [](BackendClient& c) { return c.from("courses").select("*").eq("id", "c 1").single(); },
            "GET", "courses?select=*&id=eq.c+1", "application/vnd.pgrst.object+json", "", ""},
        QueryCase{"QuotedColumnKeepsItsSpaces",
                  [](BackendClient& c) { return c.from("t").select("a, \"b c\""); }, "GET",
                  "t?select=a%2C%22b+c%22", "", "", ""},
        QueryCase{"OrGroup",
                  [](BackendClient& c) {
                    // The conditions are wrapped in parentheses before encoding, hence the %28 and
                    // %29 that the caller did not write. The commas between the conditions are
                    // encoded too, but the dots stay.
                    return c.from("notifications").select("*").or_("user_id.eq.u1,user_id.is.null");
                  },
                  "GET", "notifications?select=*&or=%28user_id.eq.u1%2Cuser_id.is.null%29", "", "",
                  ""},
        QueryCase{"RangeFiltersOrdersAndLimit",
                  [](BackendClient& c) {
                    // The two order() calls must merge into one parameter, a.asc%2Cb.desc, in call
                    // order; the first shows that ascending is the default. The filters also keep
                    // their call order, and the number 5 is written as plain text in gt.5.
                    return c.from("chapter_progress")
                        .select("updated_at")
                        .eq("user_id", "u1")
                        .gte("updated_at", "2026-01-01T00:00:00.000Z")
                        .gt("n", 5)
                        .order("a")
                        .order("b", {.ascending = false})
                        .limit(5);
                  },
                  "GET",
                  "chapter_progress?select=updated_at&user_id=eq.u1&updated_at=gte.2026-01-01T00%"
                  "3A00%3A00.000Z"
                  "&n=gt.5&order=a.asc%2Cb.desc&limit=5",
                  "", "", ""},
        QueryCase{"MaybeSingleStaysAListRequest",
                  [](BackendClient& c) {
                    // No special Accept header is expected, unlike with single(). The service
                    // answers with a list, and the row count is judged when that answer arrives,
                    // as the MaybeSingle cases of QueryAnswer show.
                    return c.from("users").select("id").eq("id", "u1").maybeSingle();
                  },
                  "GET", "users?select=id&id=eq.u1", "", "", ""},
        QueryCase{"InsertThenSelectSingle",
                  [](BackendClient& c) {
                    // A select() after a write asks for the written rows through Prefer, and with
                    // no argument it selects *. The body is compared as text, so the keys must
                    // stay in the order they were added: user_id before status.
                    return c.from("chats")
                        .insert(Json{{"user_id", "u1"}, {"status", "open"}})
                        .select()
                        .single();
                  },
                  "POST", "chats?select=*", "application/vnd.pgrst.object+json",
                  "return=representation", R"({"user_id":"u1","status":"open"})"},
        QueryCase{"InsertOfSeveralRowsNamesEveryColumn",
                  [](BackendClient& c) {
                    // The rows have different keys, so columns lists their union in order of first
                    // appearance: user_id, notification_id, then extra. Each name is quoted, which
                    // gives the %22 around it. The rows themselves are sent unchanged, with no
                    // filler for the missing keys.
                    return c.from("notification_reads")
                        .insert(Json::array({Json{{"user_id", "u1"}, {"notification_id", "n1"}},
                                             Json{{"user_id", "u1"}, {"extra", 1}}}));
                  },
                  "POST",
                  "notification_reads?columns=%22user_id%22%2C%22notification_id%22%2C%22extra%22",
                  "", "",
                  R"([{"user_id":"u1","notification_id":"n1"},{"user_id":"u1","extra":1}])"},
        QueryCase{"UpsertOnConflictColumns",
                  [](BackendClient& c) {
                    // The conflict columns travel in the URL, with their comma encoded, while the
                    // merge rule goes in Prefer. Without a select() no rows are asked for, so
                    // return=representation must be absent.
                    return c.from("chapter_progress")
                        .upsert(
                            Json{{"user_id", "u1"}, {"chapter_id", "ch1"}, {"is_completed", true}},
                            {.onConflict = "user_id,chapter_id"});
                  },
                  "POST", "chapter_progress?on_conflict=user_id%2Cchapter_id", "",
                  "resolution=merge-duplicates",
                  R"({"user_id":"u1","chapter_id":"ch1","is_completed":true})"},
        QueryCase{"UpsertThenSelectJoinsPreferences",
                  [](BackendClient& c) {
                    // Both steps add to the same Prefer header. The upsert rule comes first and
                    // the two are joined by a comma and a space; a select() that replaced the
                    // header would lose the merge rule.
                    return c.from("users").upsert(Json{{"id", "u1"}}).select();
                  },
                  "POST", "users?select=*", "",
                  "resolution=merge-duplicates, return=representation", R"({"id":"u1"})"},
        QueryCase{"UpdateWithFilter",
                  [](BackendClient& c) {
                    // The filter follows the write in the chain but still belongs in the URL; the
                    // body holds just the changed columns.
                    return c.from("users").update(Json{{"name", "Asha"}}).eq("id", "u1");
                  },
                  "PATCH", "users?id=eq.u1", "", "", R"({"name":"Asha"})"},
        QueryCase{"DeleteWithFilters",
                  [](BackendClient& c) {
                    // Repeated eq() calls add up to separate parameters, so both conditions narrow
                    // what is deleted.
                    return c.from("messages").delete_().eq("id", "m1").eq("chat_id", "c1");
                  },
                  "DELETE", "messages?id=eq.m1&chat_id=eq.c1", "", "", ""},
        QueryCase{"ProcedureCall",
                  [](BackendClient& c) {
                    // The procedure name becomes the path below rpc/ and the arguments become the
                    // body as one object. No columns parameter is added, unlike with an insert of
                    // several rows.
                    return c.rpc("get_student_analytics", Json{{"student_id", "u1"}});
                  },
                  "POST", "rpc/get_student_analytics", "", "", R"({"student_id":"u1"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nobody has signed in on this fixture, so the public key must fill both the apikey header and the
// bearer token.
TEST(QueryCredentials, PublicKeyStandsInForAMissingSession) {
  BackendFixture f;
  f.http->on("GET", "/rest/v1/courses", 200, "[]");
  auto result = f.run(f.client->from("courses").select("id"));
  ASSERT_TRUE(result.ok());
  // The request just run is the last one recorded. The reference points into the fake's list, so
  // it is read before anything else is sent.
  const auto& sent = f.http->requests().back();
  EXPECT_EQ(sent.header("apikey"), "public-anon-key");
  EXPECT_EQ(sent.header("Authorization"), "Bearer public-anon-key");
}

// One raw answer from the service and what the caller must get from it.
struct AnswerCase {
  const char* name;
  bool maybeSingle;
  int status;
  const char* body;
  const char* expectedJson;  // nullptr when an error is expected
  // Compared only when expectedJson is nullptr; cases that succeed leave it empty.
  const char* expectedMessage;
};

class QueryAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(QueryAnswer, BecomesDataOrAReadableError) {
  BackendFixture f;
  const auto& c = GetParam();
  f.http->on("*", "/rest/v1/t", c.status, c.body);
  auto query = f.client->from("t").select("*");
  // Called for its effect on the named query, so the returned value can be dropped.
  if (c.maybeSingle) query.maybeSingle();
  auto result = f.run(query);
  if (c.expectedJson) {
    // Stops the test here on failure, because the next line reads a value that would not exist.
    // The failure branch guards error() in the same way.
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value(), Json::parse(c.expectedJson));
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.expectedMessage);
  }
}

// An empty body counts as JSON null. For maybeSingle(), zero rows give null, one row loses its
// surrounding list, and two rows fail even though the status is 200. For error statuses the
// message field of a JSON body is used; a body that is not JSON, such as "Bad gateway", becomes
// the message itself.
INSTANTIATE_TEST_SUITE_P(
    Answers, QueryAnswer,
    ::testing::Values(
        AnswerCase{"List", false, 200, R"([{"id":"a"}])", R"([{"id":"a"}])", ""},
        AnswerCase{"EmptyBodyIsNull", false, 201, "", "null", ""},
        AnswerCase{"MaybeSingleOfNoRowIsNull", true, 200, "[]", "null", ""},
        AnswerCase{"MaybeSingleOfOneRowIsTheRow", true, 200, R"([{"id":"a"}])", R"({"id":"a"})",
                   ""},
        AnswerCase{"MaybeSingleOfTwoRowsFails", true, 200, R"([{"id":"a"},{"id":"b"}])", nullptr,
                   "JSON object requested, multiple (or no) rows returned"},
        AnswerCase{"SingleWithoutARowFails", false, 406,
                   R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,)"
                   R"("message":"Cannot coerce the result to a single JSON object"})",
                   nullptr, "Cannot coerce the result to a single JSON object"},
        AnswerCase{"RowRuleRefusal", false, 403,
                   R"({"code":"42501","details":null,"hint":null,)"
                   R"("message":"new row violates row-level security policy for table \"t\""})",
                   nullptr, "new row violates row-level security policy for table \"t\""},
        AnswerCase{"TextErrorBodyIsTheMessage", false, 502, "Bad gateway", nullptr, "Bad gateway"}),
    [](const auto& info) { return std::string(info.param.name); });

// A request that got no answer reads as one plain sentence, whatever the
// transport's reason; the technical text goes to the console. What the
// service itself says is passed on as it is.
TEST(QueryAnswer, TransportFailuresReadPlainlyServiceMessagesPassThrough) {
  struct Case {
    const char* name;
    std::function<Result<HttpResponse>(const HttpRequest&)> answer;
    const char* message;
    // Also tells the two kinds apart: 0 means no HTTP answer arrived, and the checks below branch
    // on it.
    int status;
  };
  // Makes a responder that fails with the given detail instead of returning a response. The
  // pointer is copied into the inner function, which outlives this call; the literals it points to
  // last for the whole run.
  auto unreachable = [](const char* detail) {
    return [detail](const HttpRequest&) -> Result<HttpResponse> { return Error{detail, 0, {}}; };
  };
  const Case cases[] = {
      {"no connection",
       unreachable("Network request failed: Failed to connect to 127.0.0.1 port 26549 after 1 ms: "
                   "Couldn't connect to server"),
       "Can't reach Kestrova right now. Check your internet connection and try again.", 0},
      {"time-out", unreachable("Network request failed: Operation timed out after 15000 ms"),
       "Can't reach Kestrova right now. Check your internet connection and try again.", 0},
      {"name lookup", unreachable("Network request failed: Could not resolve host: x.supabase.co"),
       "Can't reach Kestrova right now. Check your internet connection and try again.", 0},
      {"service message",
       [](const HttpRequest&) -> Result<HttpResponse> {
         return HttpResponse{400, {}, R"({"code":"22P02","message":"invalid input syntax"})"};
       },
       "invalid input syntax", 400},
  };
  for (const auto& c : cases) {
    BackendFixture f;
    f.http->on("*", "/rest/v1/t", c.answer);
    ::testing::internal::CaptureStderr();
    auto result = f.run(f.client->from("t").select("*"));
    // Ends the capture before the first assertion, because an ASSERT that returned early would
    // otherwise leave stderr redirected for later tests.
    auto console = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
    EXPECT_EQ(result.error().status, c.status) << c.name;
    // The failure must still be recognisable as a transport failure after its message has been
    // replaced by the plain sentence.
    EXPECT_EQ(isTransportFailure(result.error()), c.status == 0) << c.name;
    if (c.status == 0) {
      EXPECT_NE(console.find("Network request failed"), std::string::npos) << c.name;
    }
  }
}

// Callers can tell "no such row" from other failures only if the code and the HTTP status survive
// next to the message.
TEST(QueryAnswer, SingleErrorCodeAndStatusAreKept) {
  BackendFixture f;
  f.http->on("GET", "/rest/v1/t", 406,
             R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object"})");
  auto result = f.run(f.client->from("t").select("*").single());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().status, 406);
  EXPECT_EQ(result.error().code, "PGRST116");
}

}  // namespace
}  // namespace kestrova
