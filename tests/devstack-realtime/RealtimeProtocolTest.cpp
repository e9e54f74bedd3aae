// The pieces of the Realtime hub that need no socket: frames, filters,
// bindings and token checks.

#include <gtest/gtest.h>

#include "AccessToken.h"
#include "ChangeFilter.h"
#include "Channel.h"
#include "Jwt.h"
#include "Phoenix.h"

namespace devstack {
namespace {

using nlohmann::json;

// The v2 form is an array whose positions give join ref, ref, topic, event and payload. The v1
// form is an object with the same parts under names. Both decode into one Frame.
TEST(Phoenix, DecodesBothSerializers) {
  auto v2 = phoenix::decode(R"(["1","2","realtime:room","phx_join",{"a":1}])");
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->joinRef, "1");
  EXPECT_EQ(v2->ref, "2");
  EXPECT_EQ(v2->topic, "realtime:room");
  EXPECT_EQ(v2->event, "phx_join");
  EXPECT_EQ(v2->payload, json({{"a", 1}}));

  auto v1 = phoenix::decode(
      R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"9","join_ref":null})");
  ASSERT_TRUE(v1);
  EXPECT_TRUE(v1->joinRef.is_null());
  EXPECT_EQ(v1->ref, "9");
  EXPECT_EQ(v1->event, "heartbeat");
}

// Refused are text that is not JSON, an array of the wrong length, a numeric topic, an object
// lacking its event, and a numeric join ref. A ref may be a string or null, as the v1 frame above
// shows, but not a number.
TEST(Phoenix, RefusesWhatIsNotAFrame) {
  for (const char* text : {"", "not json", "[1,2,3]", R"(["1","2",3,"e",{}])", R"({"topic":"t"})",
                           R"([1,"2","t","e",{}])"}) {
    EXPECT_FALSE(phoenix::decode(text)) << text;
  }
}

TEST(Phoenix, EncodesInTheNegotiatedShape) {
  phoenix::Frame frame{"1", "3", "realtime:room", "phx_reply", {{"status", "ok"}}};
  EXPECT_EQ(phoenix::encode(phoenix::Serializer::v2, frame),
            R"(["1","3","realtime:room","phx_reply",{"status":"ok"}])");
  // The server's 1.0.0 frames carry no join_ref.
  EXPECT_EQ(json::parse(phoenix::encode(phoenix::Serializer::v1, frame)),
            json::parse(R"({"topic":"realtime:room","event":"phx_reply",
                            "payload":{"status":"ok"},"ref":"3"})"));
  // The payload is passed as JSON text and lands in the frame as an object, not as a quoted
  // string. The topic is still escaped, so t"x keeps the array well formed, and null refs are
  // written as null.
  EXPECT_EQ(phoenix::encodeRaw(phoenix::Serializer::v2, nullptr, nullptr, "t\"x", "e", "{}"),
            R"([null,null,"t\"x","e",{}])");
}

// Numbers compare by value: 042 equals 42, and 7.5 passes lte.10 although it would sort after 10
// as text. Names compare as text, so bob is less than carl. A null column matches neither eq nor
// neq, as in SQL, and a column missing from the row does not match.
TEST(ChangeFilter, MatchesRowsAsPostgrestWould) {
  json row = {{"id", "a1"},   {"room_id", 42}, {"is_live", true},
              {"score", 7.5}, {"name", "bob"}, {"gone", nullptr}};
  struct Case {
    const char* filter;
    bool matches;
  } cases[] = {
      {"id=eq.a1", true},          {"id=eq.a2", false},        {"room_id=eq.42", true},
      {"room_id=eq.042", true},    {"room_id=neq.42", false},  {"is_live=eq.true", true},
      {"is_live=eq.false", false}, {"score=gt.7", true},       {"score=gte.7.5", true},
      {"score=lt.7.5", false},     {"score=lte.10", true},     {"room_id=gt.100", false},
      {"name=lt.carl", true},      {"name=in.(al,bob)", true}, {"name=in.(\"al\",cy)", false},
      {"room_id=in.(1,42)", true}, {"gone=eq.null", false},    {"gone=neq.x", false},
      {"missing=eq.1", false},
  };
  for (const auto& c : cases) {
    auto filter = ChangeFilter::parse(c.filter);
    ASSERT_TRUE(filter) << c.filter;
    EXPECT_EQ(filter->matches(row), c.matches) << c.filter;
  }
}

// A filter needs a column, a supported operator and a dot before the value. The in operator also
// needs parentheses with at least one item inside. Here like and is are refused, although the
// second is an operator of the REST filters.
TEST(ChangeFilter, RefusesMalformedFilters) {
  for (const char* text :
       {"", "id", "id=eq", "=eq.1", "id=like.a%", "id=in.1,2", "id=in.()", "id=is.null"}) {
    EXPECT_FALSE(ChangeFilter::parse(text)) << text;
  }
}

// The binding keeps the event in upper case for matching, while the echo returns the client's own
// spelling, insert, with only the id added. The id is the same for two identical requests, so it
// depends on the content and not on a running counter.
TEST(Binding, EchoesTheRequestWithAStableId) {
  std::string reason;
  json entry = {{"event", "insert"},
                {"schema", "public"},
                {"table", "messages"},
                {"filter", "chat_id=eq.c1"}};
  auto first = Binding::fromJoin(entry, reason);
  auto again = Binding::fromJoin(entry, reason);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->event, "INSERT");
  EXPECT_EQ(first->id, again->id);
  EXPECT_GT(first->id, 0);
  json echo = entry;
  echo["id"] = first->id;
  EXPECT_EQ(first->echo, echo);

  auto other =
      Binding::fromJoin({{"event", "*"}, {"schema", "public"}, {"table", "messages"}}, reason);
  ASSERT_TRUE(other);
  EXPECT_NE(other->id, first->id);
}

TEST(Binding, RefusesBadEventsAndFilters) {
  std::string reason;
  EXPECT_FALSE(Binding::fromJoin({{"event", "TRUNCATE"}, {"schema", "public"}}, reason));
  EXPECT_FALSE(Binding::fromJoin(json::array(), reason));
  EXPECT_FALSE(Binding::fromJoin({{"event", "*"}, {"table", 5}}, reason));
  // The refusals share one reason string, so after this call it holds the message for the bad
  // filter, with the filter text quoted in full.
  EXPECT_FALSE(Binding::fromJoin({{"event", "*"}, {"table", "t"}, {"filter", "a=bad.1"}}, reason));
  EXPECT_EQ(reason, "Error parsing `filter` params: a=bad.1");
}

TEST(Binding, MatchesTableEventAndFilter) {
  std::string reason;
  auto binding = Binding::fromJoin(
      {{"event", "UPDATE"}, {"schema", "public"}, {"table", "chats"}, {"filter", "id=eq.c1"}},
      reason);
  ASSERT_TRUE(binding);
  // The row is handed to matches apart from the change, so a test can vary it alone. Each refusal
  // below alters one thing and puts it back before the next, so that only a single mismatch can
  // explain the result.
  Change change{"public", "chats", "UPDATE", "", "c1", {{"id", "c1"}}, {{"id", "c1"}}, ""};
  EXPECT_TRUE(binding->matches(change, change.record));
  change.type = "INSERT";
  EXPECT_FALSE(binding->matches(change, change.record));
  change.type = "UPDATE";
  change.table = "messages";
  EXPECT_FALSE(binding->matches(change, change.record));
  change.table = "chats";
  EXPECT_FALSE(binding->matches(change, json{{"id", "c2"}}));

  // Leaving the table out covers every table of the schema, and * covers every event type.
  auto anyTable = Binding::fromJoin({{"event", "*"}, {"schema", "public"}}, reason);
  ASSERT_TRUE(anyTable);
  EXPECT_TRUE(anyTable->matches(change, change.record));
}

// The clock reading is passed into identify, and the tokens are dated from that same reading. A
// token with exp 30 below it therefore reports exactly 30 seconds, however long the test itself
// takes.
TEST(AccessToken, IdentifiesOrWordsTheRefusal) {
  Jwt jwt("test-secret-for-realtime-unit-tests-0123456789");
  JwtVerifier verify = [&](std::string_view token) { return jwt.verify(token).claims; };
  auto now = std::chrono::system_clock::now();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();

  auto ok = identify(
      verify, jwt.sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", seconds + 60}}), now);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->role, "authenticated");
  EXPECT_EQ(ok->expiresAt, seconds + 60);
  EXPECT_EQ(json::parse(ok->claimsText)["sub"], "u1");

  // Expiry and missing claims get wording of their own. A role of postgres is refused even with a
  // good signature and a future expiry. A signature made with another secret and plain garbage get
  // that same message, so the reply does not say which check failed.
  struct Case {
    std::string token;
    std::string reason;
  } cases[] = {
      {jwt.sign({{"role", "authenticated"}, {"exp", seconds - 30}}),
       "Token has expired 30 seconds ago"},
      {jwt.sign({{"role", "authenticated"}}), "Fields `role` and `exp` are required in JWT"},
      {jwt.sign({{"role", "postgres"}, {"exp", seconds + 60}}), "Invalid JWT Token"},
      {Jwt("another-secret-entirely-0123456789abcdef")
           .sign({{"role", "anon"}, {"exp", seconds + 60}}),
       "Invalid JWT Token"},
      {"garbage", "Invalid JWT Token"},
  };
  for (const auto& c : cases) {
    auto refused = identify(verify, c.token, now);
    ASSERT_FALSE(refused) << c.reason;
    EXPECT_EQ(refused.error().message, c.reason);
  }
}

}  // namespace
}  // namespace devstack
