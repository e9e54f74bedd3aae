// The unread count through a real Realtime subscription: the devstack's Auth,
// REST and Realtime over PostgreSQL. The stack's addresses and keys come from
// the env file named by KESTROVA_DEVSTACK_ENV.
#include <gtest/gtest.h>

#include "tests/support/Devstack.h"

#include <fstream>
#include <map>
#include <random>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/CurlTransport.h"
#include "frontend/runtime/Loop.h"
#include "frontend/stores/NotificationStore.h"

namespace kestrova {
namespace {

using test_support::run;

// Each test gets a newly registered student and two clients: student_ acts with that student's
// session, platform_ with the service key. Published rows are remembered in published_ so that
// TearDown can delete them.
class UnreadCountLive : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = test_support::readDevstackEnv();
    // Skipping returns from SetUp before the clients exist. TearDown still runs, but published_ is
    // empty then, so it never touches the null platform_.
    if (env_.empty()) GTEST_SKIP() << "KESTROVA_DEVSTACK_ENV names no env file";
    student_ = client(env_.at("SUPABASE_ANON_KEY"));
    // The platform publishes notifications with the service key.
    platform_ = client(env_.at("SUPABASE_SERVICE_ROLE_KEY"));
    std::random_device rd;
    // Two random numbers make the address new on each run, since an address that is already
    // registered could not sign up again.
    email_ = "frame-unread-" + std::to_string(rd()) + std::to_string(rd()) + "@example.test";
    auto signedUp = blockOn(student_->auth().signUp(
        email_, "Str0ng-pass!",
        Json{{"name", "Unread"}, {"phone", "9876543210"}, {"role", "student"}}));
    ASSERT_TRUE(signedUp.ok()) << signedUp.error().message;
    ASSERT_TRUE(signedUp.value().user);
    studentId_ = signedUp.value().user->id;
    // Signing up may create the user without opening a session. The student's reads and read marks
    // need one, so the test signs in explicitly in that case.
    if (!signedUp.value().session) {
      ASSERT_TRUE(blockOn(student_->auth().signInWithPassword(email_, "Str0ng-pass!")).ok());
    }
  }

  void TearDown() override {
    for (const auto& id : published_) {
      auto removed = run(platform_->from("notifications").delete_().eq("id", id));
      EXPECT_TRUE(removed.ok());
    }
  }

  // Both clients share one HTTP transport, but each has a key-value store of its own, so the
  // student's session can't end up in the platform's client.
  std::unique_ptr<BackendClient> client(const std::string& key) {
    Settings s;
    s.SupabaseUrl = env_.at("SUPABASE_URL");
    s.SupabaseKey = key;
    s.ApiBaseUrl = env_.at("API_BASE_URL");
    return std::make_unique<BackendClient>(s, http_, std::make_shared<MemoryKeyValueStore>(),
                                           beastWebSockets());
  }

  // Asks for the new row's id in the same request. A failed insert is recorded as a test failure
  // and gives an empty id, which is not added to the rows to delete.
  std::string publish(Json row) {
    auto inserted =
        run(platform_->from("notifications").insert(std::move(row)).select("id").single());
    EXPECT_TRUE(inserted.ok()) << (inserted.ok() ? "" : inserted.error().message);
    if (!inserted.ok()) return {};
    std::string id = inserted.value().at("id");
    published_.push_back(id);
    return id;
  }

  // Waits for the count the subscription's recounts settle on.
  bool countBecomes(NotificationStore& store, int expected) {
    // Fifteen seconds is only the upper limit; the wait ends as soon as the count matches, and the
    // result is false if it never does.
    return loop_.runUntil([&] { return store.unreadCount.peek() == expected; },
                          Loop::Duration(15000));
  }

  // Declared first so that it is destroyed last, after the clients that were working on it.
  Loop loop_;
  std::shared_ptr<HttpTransport> http_ = std::make_shared<CurlTransport>();
  std::map<std::string, std::string> env_;
  std::unique_ptr<BackendClient> student_;
  std::unique_ptr<BackendClient> platform_;
  std::string email_;
  std::string studentId_;
  std::vector<std::string> published_;
};

TEST_F(UnreadCountLive, FollowsInsertsReadMarksAndDeletes) {
  NotificationStore store(*student_);
  blockOn(store.fetchUnreadCount(studentId_, {}));
  // Expected counts are relative to this one, because notifications to everybody that are already
  // in the database count for a new student too.
  const int base = store.unreadCount.peek();

  auto close = store.subscribeToUnreadCount(studentId_, {});
  ASSERT_TRUE(
      loop_.runUntil([&] { return student_->realtime().connected(); }, Loop::Duration(10000)));
  loop_.runUntil([] { return false; }, Loop::Duration(500));  // let the join complete

  auto first = publish(
      {{"title", "For you"}, {"message", "Hello"}, {"type", "user"}, {"user_id", studentId_}});
  EXPECT_TRUE(countBecomes(store, base + 1)) << store.unreadCount.peek();

  // Another student's notification is heard but never counted.
  auto someoneElse = run(
      platform_->from("users").select("id").eq("email", env_.at("DEMO_STUDENT_EMAIL")).single());
  ASSERT_TRUE(someoneElse.ok()) << someoneElse.error().message;
  publish({{"title", "Not yours"},
           {"message", "-"},
           {"type", "user"},
           {"user_id", someoneElse.value().at("id")}});
  // Published after the foreign row, so the count has to go from base + 1 to base + 2. Counting
  // the foreign row as well would end at base + 3.
  auto second = publish(
      {{"title", "Also for you"}, {"message", "Hi"}, {"type", "user"}, {"user_id", studentId_}});
  EXPECT_TRUE(countBecomes(store, base + 2)) << store.unreadCount.peek();

  // Marking one read is heard through the read-mark listener alone.
  auto marked = run(student_->from("notification_reads")
                        .insert({{"user_id", studentId_}, {"notification_id", first}}));
  ASSERT_TRUE(marked.ok()) << marked.error().message;
  EXPECT_TRUE(countBecomes(store, base + 1)) << store.unreadCount.peek();

  // Deleting the unread one lowers the count on its event.
  auto removed = run(platform_->from("notifications").delete_().eq("id", second));
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(countBecomes(store, base)) << store.unreadCount.peek();

  close();
  store.reset();
  EXPECT_EQ(store.unreadCount.peek(), 0);
}

TEST_F(UnreadCountLive, MarkingReadTwiceOrInABatchWithAStoredMarkIsHarmless) {
  NotificationStore store(*student_);
  auto first = publish({{"title", "One"}, {"message", "-"}, {"user_id", studentId_}});
  auto second = publish({{"title", "Two"}, {"message", "-"}, {"user_id", studentId_}});
  blockOn(store.fetchUnreadCount(studentId_, {}));
  // Taken after both rows are published, so it includes them and marking both must end at base -
  // 2.
  const int base = store.unreadCount.peek();

  auto once = blockOn(store.markRead(studentId_, {first}, {}));
  ASSERT_TRUE(once.ok()) << once.error().message;
  auto again = blockOn(store.markRead(studentId_, {first}, {}));
  ASSERT_TRUE(again.ok()) << again.error().message;
  // What "Mark all read" sends after the pop-up marked one of them.
  auto both = blockOn(store.markRead(studentId_, {first, second}, {}));
  ASSERT_TRUE(both.ok()) << both.error().message;

  // No subscription is open in this test, so the new count comes from markRead itself. Three calls
  // naming first lower it only once.
  EXPECT_EQ(store.unreadCount.peek(), base - 2);
  EXPECT_TRUE(store.readIds.peek().contains(first));
  EXPECT_TRUE(store.readIds.peek().contains(second));
  auto stored = run(student_->from("notification_reads")
                        .select("notification_id")
                        .eq("user_id", studentId_)
                        .eq("notification_id", first));
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  // Counts the stored rows to show that the repeated marks did not add a second one.
  EXPECT_EQ(stored.value().size(), 1u);
}

TEST_F(UnreadCountLive, TwoSubscriptionsHaveChannelsOfTheirOwn) {
  NotificationStore store(*student_);
  auto closeFirst = store.subscribeToUnreadCount(studentId_, {});
  auto closeSecond = store.subscribeToUnreadCount(studentId_, {});
  // Closes one of two subscriptions for the same student before the connection is up. If they
  // shared a channel, this would silence the other one too.
  closeFirst();
  ASSERT_TRUE(
      loop_.runUntil([&] { return student_->realtime().connected(); }, Loop::Duration(10000)));
  loop_.runUntil([] { return false; }, Loop::Duration(500));
  blockOn(store.fetchUnreadCount(studentId_, {}));
  // Read once the remaining subscription has had time to join, so the row published next is the
  // only expected change.
  const int base = store.unreadCount.peek();
  publish({{"title", "Still heard"}, {"message", "-"}, {"user_id", studentId_}});
  EXPECT_TRUE(countBecomes(store, base + 1)) << store.unreadCount.peek();
  closeSecond();
}

}  // namespace
}  // namespace kestrova
