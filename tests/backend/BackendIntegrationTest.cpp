// BackendClient against the devstack (a real Auth, REST and Realtime service
// over PostgreSQL). The stack's addresses and keys come from the env file
// named by KESTROVA_DEVSTACK_ENV.
#include <gtest/gtest.h>

#include "tests/support/Devstack.h"

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <random>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/CurlTransport.h"
#include "frontend/backend/LocalStoreKeyValues.h"
#include "tests/backend/LoopbackProxy.h"

namespace kestrova {
namespace {

using test_support::run;

// The tests leave their accounts in the stack, so an address has to be new on each run as well as
// in each test.
std::string uniqueEmail() {
  std::random_device rd;
  return "backend-it-" + std::to_string(rd()) + std::to_string(rd()) + "@example.test";
}

// Gives each test a client on the real network with a session file in a directory of its own.
// Tests are skipped where no stack is configured.
class Devstack : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = test_support::readDevstackEnv();
    // The skip leaves SetUp at once, yet TearDown still runs. It then finds a null client and an
    // empty path, and both of its steps do nothing.
    if (env_.empty()) GTEST_SKIP() << "KESTROVA_DEVSTACK_ENV names no env file";
    // Process id and test name keep runs at the same time apart. The directory is emptied first,
    // as an earlier process may have had the same id.
    dataDir_ = std::filesystem::temp_directory_path() /
               ("kestrova-backend-it-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir_);
    local_ = std::make_unique<LocalStore>(dataDir_);
    storage_ = std::make_shared<LocalStoreKeyValues>(*local_);
    restart();
  }
  void TearDown() override {
    // The client goes first, so that nothing is using the session file when its directory is
    // removed.
    client_.reset();
    std::filesystem::remove_all(dataDir_);
  }

  // An empty url means the stack's own address. A test passes another one to put a proxy in
  // between; the keys stay the same.
  Settings settings(const std::string& url = {}) const {
    Settings s;
    s.SupabaseUrl = url.empty() ? env_.at("SUPABASE_URL") : url;
    s.SupabaseKey = env_.at("SUPABASE_ANON_KEY");
    s.ApiBaseUrl = env_.at("API_BASE_URL");
    return s;
  }

  // A new client object over the same session file, as after a restart.
  void restart(const std::string& url = {}) {
    // The old client is destroyed before the new one exists, so two clients never work on the same
    // stored session at once.
    client_.reset();
    client_ = std::make_unique<BackendClient>(settings(url), http_, storage_, beastWebSockets());
  }

  // Signs up a fresh student and leaves the client signed in as them.
  std::string signUpStudent() {
    // Kept in a member, because tests sign in again with the same address. On failure the returned
    // id is empty, which callers check before going on.
    email_ = uniqueEmail();
    auto r = blockOn(
        client_->auth().signUp(email_, "Str0ng-pass!",
                               Json{{"name", "IT"}, {"phone", "9876543210"}, {"role", "student"}}));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    if (!r.ok() || !r.value().user) return {};
    // Sign-up may succeed without a session; a password sign-in then provides it, so the client
    // ends up signed in either way.
    if (!r.value().session) {
      auto s = blockOn(client_->auth().signInWithPassword(email_, "Str0ng-pass!"));
      EXPECT_TRUE(s.ok());
    }
    return r.value().user->id;
  }

  // A client with the service key, for writes a student may not make.
  std::unique_ptr<BackendClient> serviceClient() {
    Settings s = settings();
    s.SupabaseKey = env_.at("SUPABASE_SERVICE_ROLE_KEY");
    // Memory storage of its own keeps the student's session out of this client; with the shared
    // storage its requests would carry the student's token and not the service key.
    return std::make_unique<BackendClient>(s, http_, std::make_shared<MemoryKeyValueStore>(),
                                           beastWebSockets());
  }

  // Declared first and so destroyed last, after the client and the transport that depend on a
  // loop.
  Loop loop_;
  std::map<std::string, std::string> env_;
  std::filesystem::path dataDir_;
  std::unique_ptr<LocalStore> local_;
  std::shared_ptr<KeyValueStore> storage_;
  std::shared_ptr<CurlTransport> http_ = std::make_shared<CurlTransport>();
  std::unique_ptr<BackendClient> client_;
  std::string email_;
};

TEST_F(Devstack, SignUpThenWrongPasswordCarriesTheServiceMessage) {
  auto id = signUpStudent();
  ASSERT_FALSE(id.empty());
  // The test never inserts this row: it checks that signing up filled it from the metadata, and
  // that the student may read it.
  auto row = run(client_->from("users").select("id, name, role").eq("id", id).single());
  ASSERT_TRUE(row.ok()) << row.error().message;
  EXPECT_EQ(row.value()["name"], "IT");

  auto wrong = blockOn(client_->auth().signInWithPassword(email_, "not-the-password"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message, "Invalid login credentials");
}

TEST_F(Devstack, SessionSurvivesARestartInAnOwnerOnlyFile) {
  auto id = signUpStudent();
  ASSERT_FALSE(id.empty());
  struct stat info {};
  ASSERT_EQ(::stat(local_->file().c_str(), &info), 0);
  // The mask drops the file type bits. 0600 is read and write for the owner and nothing for group
  // or others.
  EXPECT_EQ(info.st_mode & 0777, 0600);

  restart();
  auto session = blockOn(client_->auth().getSession());
  ASSERT_TRUE(session.ok() && session.value());
  EXPECT_EQ(session.value()->user.id, id);
  // A session read back from the file could still be refused; this request shows that the service
  // accepts its token.
  auto own = run(client_->from("users").select("id").eq("id", id).maybeSingle());
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own.value()["id"], id);
}

TEST_F(Devstack, ExpiredAccessTokenIsRefreshedWithoutATokenOnTheConsole) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto id = signUpStudent();
  auto stored = Json::parse(storage_->getItem(client_->auth().storageKey()).value());
  const std::string firstAccess = stored["access_token"], firstRefresh = stored["refresh_token"];
  // Puts the expiry 5 seconds into the past. The restart that follows is needed for the client to
  // read the edited record and not go on with the session it holds in memory.
  stored["expires_at"] = client_->auth().nowSeconds() - 5;
  storage_->setItem(client_->auth().storageKey(), stored.dump());

  restart();
  auto session = blockOn(client_->auth().getSession());
  auto rows = run(client_->from("users").select("id").eq("id", id).single());
  // Collected before the first ASSERT, so that a failure cannot leave the test with the output
  // still captured.
  auto console =
      ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(session.ok() && session.value()) << (session.ok() ? "" : session.error().message);
  // Compared without printing: a failure message must not show a token either.
  EXPECT_TRUE(session.value()->refresh_token != firstRefresh)
      << "the refresh token was not rotated";
  // The record was edited to lie in the past, so an expiry more than a minute ahead can only come
  // from a new answer.
  EXPECT_GT(session.value()->expires_at, client_->auth().nowSeconds() + 60);
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  for (const auto& secret :
       {firstAccess, firstRefresh, session.value()->access_token, session.value()->refresh_token}) {
    EXPECT_EQ(console.find(secret), std::string::npos);
  }
}

// Waits until `pred` holds, driving the loop.
bool eventually(const std::function<bool()>& pred) {
  // Returns false when the time runs out, so callers assert on the result; a change that never
  // arrives fails the test and does not hang it.
  return Loop::current().runUntil(pred, Loop::Duration(15000));
}

// What one channel has reported so far. The handlers only add to it: joined is never set back to
// false on a lost connection, so a test that waits for a second join clears it itself.
struct Subscribed {
  std::shared_ptr<RealtimeChannel> channel;
  std::vector<RealtimeChange> changes;
  bool joined = false;
};

std::string uniqueId() {
  std::random_device rd;
  return "it-chat-" + std::to_string(rd()) + "-" + std::to_string(rd());
}

// The handlers keep a raw pointer to the returned object. It lives on the heap, so its address
// survives the return, and the caller must hold it for as long as the loop may deliver to the
// channel.
std::unique_ptr<Subscribed> listen(BackendClient& client, const std::string& name,
                                   const std::string& filter) {
  auto s = std::make_unique<Subscribed>();
  s->channel = client.channel(name);
  s->channel
      ->on({.table = "chats", .filter = filter},
           [raw = s.get()](const RealtimeChange& c) { raw->changes.push_back(c); })
      .subscribe([raw = s.get()](SubscribeStatus status, const std::string&) {
        if (status == SubscribeStatus::Subscribed) raw->joined = true;
      });
  return s;
}

TEST_F(Devstack, FilteredChangesArriveOnTwoChannelsAndRemovingOneLeavesTheOther) {
  auto id = signUpStudent();
  ASSERT_FALSE(id.empty());
  // A deletion carries only the row's id, so the filter names the id (as the
  // ticket status channel does) for all three kinds of change to match.
  const std::string chatId = uniqueId();
  // Two channel names with the same filter: both must hear the same changes, yet be removable one
  // by one.
  auto a = listen(*client_, "chat_status:" + chatId, "id=eq." + chatId);
  auto b = listen(*client_, "chat_status:" + chatId + ":second", "id=eq." + chatId);
  ASSERT_TRUE(eventually([&] { return a->joined && b->joined; }));

  auto service = serviceClient();
  // Inserted without the chosen id, so the filter should drop it. If it slipped through,
  // changes[0] would hold another id and the check on it would fail.
  auto other = run(
      service->from("chats").insert(Json{{"user_id", id}, {"status", "open"}}).select().single());
  ASSERT_TRUE(other.ok()) << other.error().message;  // another ticket: filtered out
  auto created = run(service->from("chats")
                         .insert(Json{{"id", chatId}, {"user_id", id}, {"status", "open"}})
                         .select()
                         .single());
  ASSERT_TRUE(created.ok()) << created.error().message;
  // The stack checks a change's visibility against the table when it relays
  // it, as hosted Realtime does, so a row deleted before its insert is relayed
  // is never shown; each change is heard before the next is made.
  ASSERT_TRUE(eventually([&] { return a->changes.size() >= 1 && b->changes.size() >= 1; }));
  ASSERT_TRUE(run(service->from("chats").update(Json{{"status", "closed"}}).eq("id", chatId)).ok());
  ASSERT_TRUE(eventually([&] { return a->changes.size() >= 2 && b->changes.size() >= 2; }));
  ASSERT_TRUE(run(service->from("chats").delete_().eq("id", chatId)).ok());

  // One insert, one update and one delete make 3 changes on each channel.
  ASSERT_TRUE(eventually([&] { return a->changes.size() >= 3 && b->changes.size() >= 3; }))
      << "changes heard: " << a->changes.size() << " and " << b->changes.size();
  EXPECT_EQ(a->changes[0].eventType, "INSERT");
  EXPECT_EQ(a->changes[0].newRow["id"], chatId);
  EXPECT_EQ(a->changes[1].eventType, "UPDATE");
  EXPECT_EQ(a->changes[1].newRow["status"], "closed");
  EXPECT_EQ(a->changes[2].eventType, "DELETE");
  // A deletion has no new row; its id is found in oldRow.
  EXPECT_EQ(a->changes[2].oldRow["id"], chatId);

  client_->removeChannel(a->channel);
  // The row was deleted above, so its id is free again and the filter still matches: b goes from 3
  // to 4 while a must stay at 3.
  auto again = run(service->from("chats")
                       .insert(Json{{"id", chatId}, {"user_id", id}, {"status", "open"}})
                       .select()
                       .single());
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(eventually([&] { return b->changes.size() >= 4; }));
  // Runs the loop for a while longer, as b hearing the change does not prove that nothing is still
  // on its way to a.
  loop_.runUntil([] { return false; }, Loop::Duration(300));
  EXPECT_EQ(a->changes.size(), 3u);
  EXPECT_EQ(b->changes.size(), 4u);
  // Removes both tickets, since the stack keeps its rows from one run to the next.
  ASSERT_TRUE(run(service->from("chats").delete_().eq("id", chatId)).ok());
  ASSERT_TRUE(
      run(service->from("chats").delete_().eq("id", other.value()["id"].get<std::string>())).ok());
}

TEST_F(Devstack, DroppedWebSocketReconnectsAndLaterEventsArrive) {
  auto port = static_cast<unsigned short>(
      std::stoi(env_.at("SUPABASE_URL").substr(env_.at("SUPABASE_URL").rfind(':') + 1)));
  testing::LoopbackProxy proxy(port);
  auto id = signUpStudent();
  ASSERT_FALSE(id.empty());
  // Signing up went straight to the stack; from here the client connects through the proxy, whose
  // connections the test can cut.
  restart("http://127.0.0.1:" + std::to_string(proxy.port()));
  // Filtering by user is enough here, as the test waits only for an insert, which carries the full
  // row.
  auto sub = listen(*client_, "chat_status:" + id, "user_id=eq." + id);
  ASSERT_TRUE(eventually([&] { return sub->joined; }));

  // Cleared before the connections are cut. The next true can then only come from a new join, and
  // a quick rejoin cannot be wiped out by a late reset.
  sub->joined = false;
  proxy.dropAll();
  ASSERT_TRUE(eventually([&] { return sub->joined; }));  // rejoined on a new connection

  auto service = serviceClient();
  auto created = run(
      service->from("chats").insert(Json{{"user_id", id}, {"status", "open"}}).select().single());
  ASSERT_TRUE(created.ok()) << created.error().message;
  ASSERT_TRUE(eventually([&] { return !sub->changes.empty(); }));
  // The student is new and had no tickets, so the first change heard is the insert made after the
  // rejoin.
  EXPECT_EQ(sub->changes[0].eventType, "INSERT");
  ASSERT_TRUE(
      run(service->from("chats").delete_().eq("id", created.value()["id"].get<std::string>()))
          .ok());
}

}  // namespace
}  // namespace kestrova
