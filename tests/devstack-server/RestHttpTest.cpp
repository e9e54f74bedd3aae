/*
 * Drives a running devstack over real HTTP and checks the statuses, headers and JSON bodies that
 * come back. A test builds its own StackClient and skips itself through REQUIRE_STACK when no
 * environment was read. Tests that write rows first call signUp for fresh accounts and pass the
 * returned access tokens as the bearer, so the rows belong to accounts made for that test. Two
 * tests also reach into the stack's data directory, one for the signing secret and one to plant a
 * media file, so they must run where that directory is readable and writable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Jwt.h"
#include "TestUsers.h"

namespace devstack::testing {
namespace {

// Calls request instead of api, because api adds a valid apikey header by itself and here the key
// must be absent, wrong or in the query string.
TEST(RestHttp, GatewayRefusesMissingAndUnknownKeys) {
  StackClient client;
  REQUIRE_STACK(client);
  auto none = client.request("GET", "/rest/v1/courses");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.json(),
            (nlohmann::json{{"message", "No API key found in request"},
                            {"hint", "No `apikey` request header or url param was found."}}));
  auto wrong = client.request("GET", "/rest/v1/courses", {{"apikey", "nope"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.json()["message"], "Invalid API key");
  // The key shares the query string with select and limit, so a 200 also shows that apikey is not
  // taken for a filter on a column of that name.
  auto inQuery = client.request(
      "GET", "/rest/v1/courses?select=id&limit=1&apikey=" + client.env("SUPABASE_ANON_KEY"));
  EXPECT_EQ(inQuery.status, 200) << inQuery.body;
}

TEST(RestHttp, PreflightAllowsOtherLoopbackOrigins) {
  StackClient client;
  REQUIRE_STACK(client);
  // A browser sends its preflight without the custom headers it is asking about, so this request
  // carries no apikey and must be let through all the same.
  auto reply = client.request(
      "OPTIONS", "/rest/v1/courses",
      {{"Origin", "http://127.0.0.1:9999"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(reply.status, 204);
  // Indexing the header map gives an empty string for a header that was not sent, so a missing one
  // fails the comparison instead of throwing.
  EXPECT_EQ(reply.headers["access-control-allow-origin"], "*");
  EXPECT_NE(reply.headers["access-control-allow-headers"].find("apikey"), std::string::npos);
}

TEST(RestHttp, EmbeddedSelectReturnsNestedJson) {
  StackClient client;
  REQUIRE_STACK(client);
  // Decoded, the select reads
  // id,title,teacher:profiles!teacher_id(name),chapters(id,title,position): teacher is an alias
  // and teacher_id names the key to follow.
  auto reply =
      client.api("GET",
                 "/rest/v1/courses?select=id%2Ctitle%2Cteacher%3Aprofiles%21teacher_id%28name%29%2C"
                 "chapters%28id%2Ctitle%2Cposition%29&is_published=eq.true&order=created_at.desc"
                 "&chapters.order=position.asc&limit=3",
                 "", {{"Prefer", "count=exact"}});
  // With an exact count the status depends on the seed: 206 when the limit of 3 leaves courses
  // out, 200 when the answer holds them all.
  ASSERT_TRUE(reply.status == 200 || reply.status == 206) << reply.body;
  auto rows = reply.json();
  ASSERT_TRUE(rows.is_array());
  // Must stop the test when it fails, because rows.size() - 1 below is unsigned and would wrap
  // around for zero rows.
  ASSERT_FALSE(rows.empty());
  EXPECT_LE(rows.size(), 3u);
  for (const auto& row : rows) {
    // A to-one embed is an object, or null when there is no row to show, while a to-many embed
    // stays an array even when it is empty.
    EXPECT_TRUE(row["teacher"].is_null() || row["teacher"].contains("name")) << row;
    ASSERT_TRUE(row["chapters"].is_array()) << row;
  }
  auto range = reply.headers["content-range"];
  // Three rows out of 12 read "0-2/12". Without a count the total is given as "*", so the last
  // character tells the two apart.
  EXPECT_TRUE(range.starts_with("0-" + std::to_string(rows.size() - 1) + "/")) << range;
  EXPECT_NE(range.back(), '*') << "count=exact gives the total";
}

TEST(RestHttp, SingleObjectNeedsExactlyOneRow) {
  StackClient client;
  REQUIRE_STACK(client);
  // This media type asks for a bare object instead of an array, which can be answered only when
  // the result has exactly one row.
  std::vector<std::pair<std::string, std::string>> single = {
      {"Accept", "application/vnd.pgrst.object+json"}};
  auto none = client.api("GET", "/rest/v1/courses?select=id&id=eq.no-such-course", "", single);
  EXPECT_EQ(none.status, 406);
  EXPECT_EQ(none.json(),
            (nlohmann::json{{"code", "PGRST116"},
                            {"details", "The result contains 0 rows"},
                            {"hint", nullptr},
                            {"message", "Cannot coerce the result to a single JSON object"}}));
  // The limit brings the result down to the one row that the object form needs; without it a seed
  // with several courses would give 406 here too.
  auto one = client.api("GET", "/rest/v1/courses?select=id,title&limit=1", "", single);
  EXPECT_EQ(one.status, 200) << one.body;
  EXPECT_TRUE(one.json().is_object());
}

TEST(RestHttp, MalformedAndUnknownRequestsAre4xxJson) {
  StackClient client;
  REQUIRE_STACK(client);
  // The code tells which step refused the request: PGRST100 for text that does not parse, 42703
  // for an unknown column, PGRST200 for an embed with no relationship and PGRST205 for an unknown
  // table. The last target decodes to select="id";drop table courses, and must fail as a parse
  // error.
  struct Case {
    std::string target;
    int status;
    std::string code;
  } cases[] = {
      {"/rest/v1/courses?select=id,(", 400, "PGRST100"},
      {"/rest/v1/courses?id=zz.1", 400, "PGRST100"},
      {"/rest/v1/courses?or=(id.eq.1", 400, "PGRST100"},
      {"/rest/v1/courses?select=nope", 400, "42703"},
      {"/rest/v1/courses?select=id,nothing(id)", 400, "PGRST200"},
      {"/rest/v1/no_such_table", 404, "PGRST205"},
      {"/rest/v1/courses?select=%22id%22%3Bdrop%20table%20courses", 400, "PGRST100"},
  };
  for (const auto& c : cases) {
    auto reply = client.api("GET", c.target);
    EXPECT_EQ(reply.status, c.status) << c.target << " " << reply.body;
    EXPECT_EQ(reply.json()["code"], c.code) << c.target;
  }
}

TEST(RestHttp, BadAndExpiredTokensAreRefused) {
  StackClient client;
  REQUIRE_STACK(client);
  // The apikey header that api adds is still valid, so the refusal can come only from the bearer
  // token.
  auto garbage = client.api("GET", "/rest/v1/courses?select=id", "not-a-jwt");
  EXPECT_EQ(garbage.status, 401);
  EXPECT_EQ(garbage.json()["code"], "PGRST301");

  // The expired token needs a correct signature, or it would be refused for that and say nothing
  // about expiry. The secret is therefore read from the stack's own data directory.
  std::ifstream secretFile(std::filesystem::path(client.env("DEVSTACK_DATA_DIR")) / "secrets" /
                           "jwt_secret");
  // A file that cannot be opened reads as an empty string, which the next line catches before a
  // token is signed with it.
  std::string secret((std::istreambuf_iterator<char>(secretFile)), {});
  ASSERT_FALSE(secret.empty());
  // exp counts seconds from the start of 1970, so 1000 lies less than 17 minutes after it and is
  // long past.
  auto expired = Jwt(secret).sign({{"role", "authenticated"}, {"sub", "x"}, {"exp", 1000}});
  auto reply = client.api("GET", "/rest/v1/courses?select=id", expired);
  EXPECT_EQ(reply.status, 401);
  EXPECT_EQ(reply.json()["message"], "JWT expired");
  EXPECT_NE(reply.headers["www-authenticate"].find("invalid_token"), std::string::npos);
}

TEST(RestHttp, WritesRunAsTheCallerUnderRowLevelSecurity) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "rest-writer");
  auto other = signUp(client, "rest-other");
  // The first header asks for the inserted row back and the second takes it out of its array, so
  // the answer can be indexed by column name directly.
  std::vector<std::pair<std::string, std::string>> representation = {
      {"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}};

  auto created = client.api("POST", "/rest/v1/chats?select=id,user_id,status", me.accessToken,
                            representation, nlohmann::json{{"user_id", me.id}}.dump());
  ASSERT_EQ(created.status, 201) << created.body;
  auto chat = created.json();
  EXPECT_EQ(chat["user_id"], me.id);
  // The request sent no status, so "open" was filled in on the server side.
  EXPECT_EQ(chat["status"], "open");

  // The same forbidden write is made twice. A signed-in caller gets 403, while an empty bearer
  // makes api send the anon key and gets 401, since signing in might help there.
  auto forged = client.api("POST", "/rest/v1/chats", me.accessToken, {},
                           nlohmann::json{{"user_id", other.id}}.dump());
  EXPECT_EQ(forged.status, 403) << forged.body;
  EXPECT_EQ(forged.json()["code"], "42501");
  auto anonymous =
      client.api("POST", "/rest/v1/chats", "", {}, nlohmann::json{{"user_id", other.id}}.dump());
  EXPECT_EQ(anonymous.status, 401) << anonymous.body;

  std::string id = chat["id"];
  // Row-level security filters reads instead of refusing them: the other account gets a 200 with
  // an empty array, as if the chat did not exist.
  auto hidden = client.api("GET", "/rest/v1/chats?select=id&id=eq." + id, other.accessToken);
  EXPECT_EQ(hidden.status, 200);
  EXPECT_EQ(hidden.json(), nlohmann::json::array());

  // Without a Prefer header the created row is not sent back, so success shows in the status
  // alone.
  auto minimal =
      client.api("POST", "/rest/v1/messages", me.accessToken, {},
                 nlohmann::json{{"chat_id", id}, {"sender_id", me.id}, {"message", "hi"}}.dump());
  EXPECT_EQ(minimal.status, 201) << minimal.body;
  EXPECT_TRUE(minimal.body.empty());

  // The chat belongs to one user, so users comes back as an object, while messages point at the
  // chat and come back as an array.
  auto listed =
      client.api("GET", "/rest/v1/chats?select=id,users(id,name),messages(message)&id=eq." + id,
                 me.accessToken);
  ASSERT_EQ(listed.status, 200) << listed.body;
  auto rows = listed.json();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["users"]["id"], me.id);
  EXPECT_EQ(rows[0]["messages"], nlohmann::json::parse(R"([{"message":"hi"}])"));
}

TEST(RestHttp, RefusedWritesLeaveNothingBehind) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "rest-refused");
  // Two chats are needed so that the update below matches more than one row.
  for (int i = 0; i < 2; ++i) {
    auto created = client.api("POST", "/rest/v1/chats", me.accessToken, {},
                              nlohmann::json{{"user_id", me.id}}.dump());
    ASSERT_EQ(created.status, 201) << created.body;
  }
  // A single-object update that matched two rows is refused and undone.
  auto update = client.api(
      "PATCH", "/rest/v1/chats?user_id=eq." + me.id, me.accessToken,
      {{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}},
      R"({"status":"closed"})");
  EXPECT_EQ(update.status, 406) << update.body;
  EXPECT_EQ(update.json()["details"], "The result contains 2 rows");

  // A write the database refuses leaves its connection usable for the next caller.
  auto forged =
      client.api("POST", "/rest/v1/chats", me.accessToken, {}, R"({"user_id":"someone"})");
  EXPECT_EQ(forged.status, 403) << forged.body;
  // Repeating the read gives a connection left in a failed transaction several chances to be
  // picked. Two rows that are still "open" also show that the PATCH was rolled back and that the
  // refused insert added nothing.
  for (int i = 0; i < 3; ++i) {
    auto statuses =
        client.api("GET", "/rest/v1/chats?select=status&user_id=eq." + me.id, me.accessToken);
    ASSERT_EQ(statuses.status, 200) << statuses.body;
    EXPECT_EQ(statuses.json(), nlohmann::json::parse(R"([{"status":"open"},{"status":"open"}])"));
  }
}

TEST(RestHttp, AStatementUsedAgainAnswersAsEachCaller) {
  StackClient client;
  REQUIRE_STACK(client);
  auto owner = signUp(client, "rest-reuse-owner");
  auto other = signUp(client, "rest-reuse-other");
  auto created = client.api("POST", "/rest/v1/chats", owner.accessToken, {},
                            nlohmann::json{{"user_id", owner.id}}.dump());
  ASSERT_EQ(created.status, 201) << created.body;
  // The same query shape, many times over (past the point where the database
  // settles on one plan), alternating between callers.
  struct Caller {
    const char* name;
    std::string token;
    size_t rows;
  } callers[] = {{"owner", owner.accessToken, 1}, {"other", other.accessToken, 0}, {"anon", "", 0}};
  // PostgreSQL weighs a generic plan once a prepared statement has run five times; 8 rounds of 3
  // callers make 24 runs of the same shape.
  for (int round = 0; round < 8; ++round) {
    for (const auto& caller : callers) {
      // The query does not filter by user, so the row policies alone decide that the owner sees
      // one chat and the others none. A plan or setting kept from the previous caller would show
      // up as a wrong count.
      auto reply =
          client.api("GET", "/rest/v1/chats?select=id,user_id&status=eq.open", caller.token);
      ASSERT_EQ(reply.status, 200) << caller.name << " " << reply.body;
      auto rows = reply.json();
      EXPECT_EQ(rows.size(), caller.rows) << caller.name << " round " << round;
      for (const auto& row : rows) EXPECT_EQ(row["user_id"], owner.id) << caller.name;
    }
  }
}

TEST(RestHttp, UpsertMergesOnConflictColumns) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "rest-upsert");
  std::vector<std::pair<std::string, std::string>> prefer = {
      {"Prefer", "resolution=merge-duplicates,return=representation"}};
  // The second pass posts the same id with another name. Without merge-duplicates that would be a
  // key conflict; with it the row is updated and the answer is still 201.
  for (const char* name : {"First", "Second"}) {
    auto reply = client.api("POST", "/rest/v1/users?on_conflict=id", me.accessToken, prefer,
                            nlohmann::json{{"id", me.id},
                                           {"name", name},
                                           {"email", me.email},
                                           {"role", "student"},
                                           {"profile_image", nullptr}}
                                .dump());
    ASSERT_EQ(reply.status, 201) << reply.body;
    // No single-object Accept header is sent here, so the row comes back inside an array.
    EXPECT_EQ(reply.json()[0]["name"], name);
  }
  auto read = client.api("GET", "/rest/v1/users?select=name&id=eq." + me.id, me.accessToken);
  EXPECT_EQ(read.json(), nlohmann::json::parse(R"([{"name":"Second"}])"));
}

TEST(RestHttp, RpcCallsFunctionsByNamedArguments) {
  StackClient client;
  REQUIRE_STACK(client);
  auto me = signUp(client, "rest-rpc");
  // The keys of the body are matched to the function's parameter names. The account is new, so its
  // enrolment count has to be zero.
  auto reply = client.api("POST", "/rest/v1/rpc/get_student_analytics", me.accessToken, {},
                          nlohmann::json{{"student_id", me.id}}.dump());
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["courses_enrolled"], 0);
  // An unknown function is reported as 404 with its own code, as an unknown table is.
  auto missing = client.api("POST", "/rest/v1/rpc/no_such_function", me.accessToken, {}, "{}");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json()["code"], "PGRST202");
}

TEST(StaticHttp, ServesMediaWithRangesAndRefusesEscapes) {
  StackClient client;
  REQUIRE_STACK(client);
  auto media = std::filesystem::path(client.env("DEVSTACK_DATA_DIR")) / "media";
  std::filesystem::create_directories(media);
  auto file = media / "range-test.txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the server is asked for it.
  std::ofstream(file) << "0123456789";
  auto whole = client.request("GET", "/media/range-test.txt");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "0123456789");
  // Both ends of a byte range are inclusive, so 2-4 means three bytes, "234", out of the 10.
  auto part = client.request("GET", "/media/range-test.txt", {{"Range", "bytes=2-4"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "234");
  EXPECT_EQ(part.headers["content-range"], "bytes 2-4/10");
  // The last valid offset is 9, so a range starting at 20 has nothing to return.
  auto beyond = client.request("GET", "/media/range-test.txt", {{"Range", "bytes=20-"}});
  EXPECT_EQ(beyond.status, 416);
  // The checks above are EXPECTs, which let the test go on after a failure, so the file is removed
  // even then.
  std::filesystem::remove(file);
  // The client sends these targets as written, without resolving the dots, so the server has to
  // handle the plain, the encoded-dot and the encoded-slash spellings itself.
  for (const char* escape : {"/media/../secrets/jwt_secret", "/media/%2e%2e/secrets/jwt_secret",
                             "/media/..%2fsecrets%2fjwt_secret", "/uploads/../../etc/passwd"}) {
    auto reply = client.request("GET", escape);
    EXPECT_EQ(reply.status, 404) << escape;
    EXPECT_EQ(reply.body.find("BEGIN"), std::string::npos);
  }
}

}  // namespace
}  // namespace devstack::testing
