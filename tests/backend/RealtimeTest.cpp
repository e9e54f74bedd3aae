/*
 * Drives the realtime client through fake sockets and a hand-moved clock, so no network or real
 * waiting is involved. Subscribing opens a socket, and opening it makes the client send its joins;
 * the test then replies as the server and feeds in changes. Frames are JSON arrays of five: join
 * reference, message reference, topic, event and payload. The tests cover matching changes to
 * listeners, leaving, heartbeats, reconnecting and passing on a new access token.
 */
#include <gtest/gtest.h>

#include "tests/backend/BackendFixture.h"

namespace kestrova {
namespace {

using testing::BackendFixture;

Json frame(const std::string& text) {
  return Json::parse(text);
}

// Plays the server's side of one socket.
struct Server {
  // The fake socket's shared state: the client's handlers, the texts it has sent, its URL and
  // whether it was destroyed.
  std::shared_ptr<testing::FakeSocket::Line> line;

  // Joins are sent in response to this call, so it must come before reading them with lastSent().
  void open() { line->handlers.onOpen(); }
  void say(const Json& f) { line->handlers.onMessage(f.dump()); }
  // Needs at least one sent frame, since back() on an empty list is undefined.
  Json lastSent() const { return frame(line->sent.back()); }
  // Picks frames by their event, at index 3, and keeps the order in which they were sent.
  std::vector<Json> sentWithEvent(const std::string& event) const {
    std::vector<Json> out;
    for (const auto& s : line->sent) {
      auto f = frame(s);
      if (f[3] == event) out.push_back(f);
    }
    return out;
  }
  // Answers a join with one server binding id per listener.
  void acceptJoin(const Json& join, std::int64_t firstId) {
    Json bindings = Json::array();
    // Copies each requested listener and adds an id, so the reply mirrors the request in order.
    // With firstId 10 and two listeners, the ids are 10 and 11; change() must then use these
    // numbers.
    for (auto b : join[4]["config"]["postgres_changes"]) {
      b["id"] = firstId++;
      bindings.push_back(b);
    }
    // The reply repeats the join's two references and topic, which tie it to the request it
    // answers.
    say(Json::array({join[0],
                     join[1],
                     join[2],
                     "phx_reply",
                     {{"status", "ok"}, {"response", {{"postgres_changes", bindings}}}}}));
  }
  // The ids say which server bindings matched, and so which listeners should be called. The topic
  // picks the channel. A row that does not apply to the change type is passed as null.
  void change(const std::string& topic, std::vector<std::int64_t> ids, const std::string& type,
              Json record, Json old) {
    Json data{{"schema", "public"},
              {"table", "messages"},
              {"commit_timestamp", "2026-01-05T10:11:12.345Z"},
              {"type", type},
              {"record", record},
              {"old_record", old},
              {"errors", nullptr}};
    // A change is not a reply to anything, so both references are null.
    say(Json::array({nullptr, nullptr, topic, "postgres_changes", {{"ids", ids}, {"data", data}}}));
  }
};

// Compares the handles themselves, so asking again for a name must return the existing channel and
// not an equal copy.
TEST(Realtime, SameNameYieldsTheSameChannel) {
  BackendFixture f;
  auto a = f.client->channel("chat:1");
  EXPECT_EQ(a, f.client->channel("chat:1"));
  EXPECT_NE(a, f.client->channel("chat:2"));
}

TEST(Realtime, JoinsWithTheOfficialPayloadAndDeliversMatchingChanges) {
  BackendFixture f;
  std::vector<RealtimeChange> inserts, any;
  std::vector<SubscribeStatus> statuses;
  auto channel = f.client->channel("chat_messages:1");
  // The first listener wants only inserts for one chat; the second names no event or filter and so
  // should see all three changes sent below.
  channel
      ->on({.event = "INSERT", .table = "messages", .filter = "chat_id=eq.1"},
           [&](const RealtimeChange& c) { inserts.push_back(c); })
      .on({.table = "messages"}, [&](const RealtimeChange& c) { any.push_back(c); })
      .subscribe([&](SubscribeStatus s, const std::string&) { statuses.push_back(s); });

  ASSERT_EQ(f.sockets.size(), 1u);
  Server server{f.sockets[0]};
  EXPECT_EQ(server.line->url,
            "wss://abcd.supabase.co/realtime/v1/websocket?apikey=public-anon-key&vsn=2.0.0");
  server.open();
  auto join = server.lastSent();
  // The frame that starts a join uses its own message reference as the join reference.
  EXPECT_EQ(join[0], join[1]);
  EXPECT_EQ(join[2], "realtime:chat_messages:1");
  EXPECT_EQ(join[3], "phx_join");
  // A listener without an event is sent as "*", and one without a filter leaves the filter key
  // out. With no session, the public key serves as the access token.
  EXPECT_EQ(join[4], frame(R"({"config":{"broadcast":{"ack":false,"self":false},
      "presence":{"key":"","enabled":false},
      "postgres_changes":[{"event":"INSERT","schema":"public","table":"messages","filter":"chat_id=eq.1"},
                          {"event":"*","schema":"public","table":"messages"}],
      "private":false},"access_token":"public-anon-key"})"));

  // Gives the insert listener id 10 and the catch-all listener id 11.
  server.acceptJoin(join, 10);
  ASSERT_EQ(statuses, std::vector{SubscribeStatus::Subscribed});
  EXPECT_TRUE(channel->joined());

  // Both ids are listed, so both listeners run. The next two changes list only 11, which leaves
  // one insert and three changes in total.
  server.change("realtime:chat_messages:1", {10, 11}, "INSERT",
                Json{{"id", "m1"}, {"message", "hi"}}, nullptr);
  server.change("realtime:chat_messages:1", {11}, "UPDATE", Json{{"id", "m1"}, {"message", "hey"}},
                Json{{"id", "m1"}});
  server.change("realtime:chat_messages:1", {11}, "DELETE", nullptr, Json{{"id", "m1"}});
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0].eventType, "INSERT");
  EXPECT_EQ(inserts[0].newRow["message"], "hi");
  ASSERT_EQ(any.size(), 3u);
  EXPECT_EQ(any[1].eventType, "UPDATE");
  EXPECT_EQ(any[2].eventType, "DELETE");
  EXPECT_EQ(any[2].oldRow["id"], "m1");
  // A delete has no new row: the null record must read as empty, while the old row still carries
  // its id.
  EXPECT_TRUE(any[2].newRow.empty());
}

TEST(Realtime, MismatchedServerBindingsFailTheSubscription) {
  BackendFixture f;
  std::vector<SubscribeStatus> statuses;
  f.client->channel("c")
      ->on({.table = "chats", .filter = "id=eq.1"}, [](const RealtimeChange&) {})
      .subscribe([&](SubscribeStatus s, const std::string&) { statuses.push_back(s); });
  Server server{f.sockets[0]};
  server.open();
  auto join = server.lastSent();
  // The status is ok, but the returned binding lacks the filter id=eq.1 that was asked for. The
  // client must compare the bindings and report an error, since it would otherwise listen to
  // something else.
  server.say(Json::array(
      {join[0],
       join[1],
       join[2],
       "phx_reply",
       {{"status", "ok"},
        {"response",
         {{"postgres_changes",
           Json::parse(R"([{"id":1,"event":"*","schema":"public","table":"chats"}])")}}}}}));
  EXPECT_EQ(statuses, std::vector{SubscribeStatus::ChannelError});
}

TEST(Realtime, RemovingOneChannelLeavesTheOtherWorking) {
  BackendFixture f;
  int first = 0, second = 0;
  auto a = f.client->channel("unread_count_u1_a");
  auto b = f.client->channel("unread_count_u1_b");
  a->on({.table = "messages"}, [&](const RealtimeChange&) { ++first; }).subscribe();
  b->on({.table = "messages"}, [&](const RealtimeChange&) { ++second; }).subscribe();
  // Both channels share one socket, so each has to be told apart by its topic.
  ASSERT_EQ(f.sockets.size(), 1u);
  Server server{f.sockets[0]};
  server.open();
  auto joins = server.sentWithEvent("phx_join");
  ASSERT_EQ(joins.size(), 2u);
  server.acceptJoin(joins[0], 1);
  // Both joins get binding id 1 on purpose: ids are only meaningful within a topic, and mixing
  // them up would call the wrong listener.
  server.acceptJoin(joins[1], 1);

  f.client->removeChannel(a);
  auto leave = server.lastSent();
  EXPECT_EQ(leave[2], "realtime:unread_count_u1_a");
  EXPECT_EQ(leave[3], "phx_leave");
  // A change that still arrives for the removed channel must be dropped, while the same id on the
  // other topic is delivered.
  server.change("realtime:unread_count_u1_a", {1}, "INSERT", Json{{"id", "x"}}, nullptr);
  server.change("realtime:unread_count_u1_b", {1}, "INSERT", Json{{"id", "x"}}, nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  f.client->removeChannel(b);
  EXPECT_TRUE(server.line->destroyed);  // nothing left to listen to
}

TEST(Realtime, HeartbeatsAndReconnectsAfterAnUnansweredOne) {
  BackendFixture f;
  int delivered = 0;
  f.client->channel("public:chapters")
      ->on({.table = "chapters", .filter = "is_live=eq.true"},
           [&](const RealtimeChange&) { ++delivered; })
      .subscribe();
  Server server{f.sockets[0]};
  server.open();
  server.acceptJoin(server.lastSent(), 7);

  // The first heartbeat is due at 25 seconds. It concerns the connection and not a channel, so it
  // has no join reference and uses the topic phoenix.
  f.loop.advance(std::chrono::seconds(25));
  auto beat = server.lastSent();
  EXPECT_EQ(beat[0], nullptr);
  EXPECT_EQ(beat[2], "phoenix");
  EXPECT_EQ(beat[3], "heartbeat");
  // Repeats the heartbeat's reference, which marks it as answered; without this the connection
  // would be given up at the next beat.
  server.say(Json::array({nullptr,
                          beat[1],
                          "phoenix",
                          "phx_reply",
                          {{"status", "ok"}, {"response", Json::object()}}}));
  f.loop.advance(std::chrono::seconds(25));
  EXPECT_EQ(f.sockets.size(), 1u);  // answered: still the same connection

  // Now at 75 seconds: the beat sent at 50 has had no reply, so the socket is dropped. A new one
  // follows one second later.
  f.loop.advance(std::chrono::seconds(25));  // the second heartbeat went unanswered
  EXPECT_TRUE(server.line->destroyed);
  f.loop.advance(std::chrono::seconds(1));
  ASSERT_EQ(f.sockets.size(), 2u);
  Server again{f.sockets[1]};
  again.open();
  auto rejoin = again.lastSent();
  EXPECT_EQ(rejoin[3], "phx_join");
  EXPECT_EQ(rejoin[2], "realtime:public:chapters");
  // The new connection hands out id 8 instead of 7, so the client must take the ids from the
  // latest join reply.
  again.acceptJoin(rejoin, 8);
  again.change("realtime:public:chapters", {8}, "UPDATE", Json{{"id", "c1"}}, Json{{"id", "c1"}});
  EXPECT_EQ(delivered, 1);
}

TEST(Realtime, DroppedConnectionIsReopenedWithBackOff) {
  BackendFixture f;
  f.client->channel("dash_n_u1")
      ->on({.table = "notifications"}, [](const RealtimeChange&) {})
      .subscribe();
  // Closes before the socket ever opened. The first retry waits 1000 ms, so nothing may happen at
  // 999.
  f.sockets[0]->handlers.onClose("WebSocket read failed: end of stream");
  f.loop.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(f.sockets.size(), 1u);
  f.loop.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(f.sockets.size(), 2u);
  // A second failure in a row doubles the wait to 2000 ms, checked again one millisecond before
  // and exactly at the limit.
  f.sockets[1]->handlers.onClose("WebSocket connect failed: refused");
  f.loop.advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(f.sockets.size(), 2u);
  f.loop.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(f.sockets.size(), 3u);
}

TEST(Realtime, NewAccessTokenGoesToJoinedChannels) {
  BackendFixture f;
  f.client->channel("chat:1")->on({.table = "messages"}, [](const RealtimeChange&) {}).subscribe();
  Server server{f.sockets[0]};
  server.open();
  server.acceptJoin(server.lastSent(), 1);
  f.http->on(
      "POST", "grant_type=password", 200,
      R"({"access_token":"user-token","token_type":"bearer","expires_in":3600,"refresh_token":"r",)"
      R"("user":{"id":"u1"}})");
  // Signing in replaces the public key with user-token while the channel is already joined.
  ASSERT_TRUE(f.run(f.client->auth().signInWithPassword("a@example.test", "pw")).ok());
  // The token must be pushed on the channel's own topic over the open socket, with no new join.
  auto push = server.lastSent();
  EXPECT_EQ(push[2], "realtime:chat:1");
  EXPECT_EQ(push[3], "access_token");
  EXPECT_EQ(push[4], frame(R"({"access_token":"user-token"})"));
}

}  // namespace
}  // namespace kestrova
