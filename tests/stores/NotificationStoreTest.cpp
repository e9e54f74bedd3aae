/*
 * Checks the unread count from the two reads behind it to the badge text, and the random suffixes
 * for channel names. The count is the number of notifications meant for the student minus those
 * with a read mark, and it changes only when both reads succeed. Each store test scripts the
 * answers first, then runs a fetch to its end and peeks at the count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "frontend/backend/ScriptedTransport.h"
#include "frontend/runtime/Loop.h"
#include "frontend/stores/NotificationStore.h"

namespace kestrova {
namespace {

// Unread counting against a scripted service: the rows and read marks the
// two reads return decide the count.
class NotificationStoreTest : public testing::Test {
 protected:
  static Settings settings() {
    Settings s;
    s.SupabaseUrl = "http://127.0.0.1:9";
    s.SupabaseKey = "anon";
    return s;
  }
  // Members are built in the order of their declaration, not of this list, so http_ has to stay
  // declared before backend_, and backend_ before store_.
  NotificationStoreTest()
      : http_(std::make_shared<ScriptedTransport>()),
        backend_(settings(), http_, std::make_shared<MemoryKeyValueStore>(), {}),
        store_(backend_) {}

  Loop loop_;
  std::shared_ptr<ScriptedTransport> http_;
  BackendClient backend_;
  NotificationStore store_;
};

// Of six rows, n1 is already read, n3 is for another student and n4 updates a course the student
// doesn't have, which leaves three. n5 counts despite its foreign course because its type is
// system.
TEST_F(NotificationStoreTest, CountsUnreadNotificationsMeantForTheStudent) {
  http_->on("GET", "/rest/v1/notifications", 200, R"([
    {"id":"n1","course_id":null,"user_id":null,"type":"general"},
    {"id":"n2","course_id":null,"user_id":"u1","type":null},
    {"id":"n3","course_id":null,"user_id":"u2","type":"user"},
    {"id":"n4","course_id":"c9","user_id":null,"type":"course_update"},
    {"id":"n5","course_id":"c9","user_id":null,"type":"system"},
    {"id":"n6","course_id":"c1","user_id":null,"type":"live_class"}])");
  http_->on("GET", "/rest/v1/notification_reads", 200, R"([{"notification_id":"n1"}])");

  blockOn(store_.fetchUnreadCount("u1", {"c1"}));
  EXPECT_EQ(store_.unreadCount.peek(), 3);  // n2, n5, n6

  auto reads = http_->requestsTo("/rest/v1/notification_reads");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_NE(reads[0].url.find("user_id=eq.u1"), std::string::npos);
  const auto url = http_->requestsTo("/rest/v1/notifications")[0].url;
  for (const char* column : {"course_id", "user_id", "type"}) {
    EXPECT_NE(url.find(column), std::string::npos) << url;
  }
}

TEST_F(NotificationStoreTest, FailedReadLeavesTheCountAsItWas) {
  store_.unreadCount.set(4);
  http_->on("GET", "/rest/v1/notifications", 500, R"({"message":"down"})");
  blockOn(store_.fetchUnreadCount("u1", {}));
  EXPECT_EQ(store_.unreadCount.peek(), 4);

  // This time the first read succeeds with one unread row, so a store that ignored the failed
  // second read would show 1 instead of 4.
  http_->on("GET", "/rest/v1/notifications", 200, R"([{"id":"n1"}])");
  http_->on("GET", "/rest/v1/notification_reads", 401, R"({"message":"no"})");
  blockOn(store_.fetchUnreadCount("u1", {}));
  EXPECT_EQ(store_.unreadCount.peek(), 4);

  store_.reset();
  EXPECT_EQ(store_.unreadCount.peek(), 0);
}

// Zero gives an empty text, and 100 is the first count to be cut short.
TEST(UnreadBadge, ShowsTheCountUpTo99) {
  EXPECT_EQ(unreadBadgeText(0), "");
  EXPECT_EQ(unreadBadgeText(1), "1");
  EXPECT_EQ(unreadBadgeText(99), "99");
  EXPECT_EQ(unreadBadgeText(100), "99+");
  EXPECT_EQ(unreadBadgeText(150), "99+");
}

TEST(ChannelSuffix, IsShortBase36AndDiffersBetweenSubscriptions) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto suffix = randomChannelSuffix();
    EXPECT_LE(suffix.size(), 7u);
    EXPECT_EQ(suffix.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    seen.insert(suffix);
  }
  // Suffixes are random, so a few repeats among the 50 are tolerated instead of making the test
  // fail by chance.
  EXPECT_GT(seen.size(), 45u);
}

}  // namespace
}  // namespace kestrova
