#include "frontend/stores/ConnectivityStore.h"

#include <gtest/gtest.h>

#include <memory>

#include "frontend/backend/ScriptedTransport.h"
#include "frontend/runtime/Loop.h"

namespace kestrova {
namespace {

using std::chrono::milliseconds;

Settings settings() {
  Settings s;
  s.SupabaseUrl = "http://127.0.0.1:9";
  s.SupabaseKey = "anon";
  return s;
}

Result<HttpResponse> unreachable(const HttpRequest&) {
  return Error{"Network request failed: Couldn't connect to server", 0, {}};
}

// A backend that is down until the test brings it back, on the test loop's
// clock with the jitter fixed at its middle.
class ConnectivityStoreTest : public testing::Test {
 protected:
  ConnectivityStoreTest()
      : http_(std::make_shared<ScriptedTransport>()),
        backend_(settings(), http_, std::make_shared<MemoryKeyValueStore>(), {}),
        store_(backend_, [] { return 0.5; }),
        reloading_(store_.onReconnected([this] { ++reloads_; })) {
    http_->on("*", "/", unreachable);
    ::testing::internal::CaptureStderr();
  }
  ~ConnectivityStoreTest() override { ::testing::internal::GetCapturedStderr(); }

  void request() {
    auto done = std::make_shared<bool>(false);
    scope_.spawn([](BackendClient& backend, std::shared_ptr<bool> done) -> Task<void> {
      (void)co_await backend.from("courses").select("*");
      *done = true;
    }(backend_, done));
    loop_.runUntil([&] { return *done; });
  }
  std::size_t probes() const { return http_->requestsTo("/auth/v1/health").size(); }

  Loop loop_;
  std::shared_ptr<ScriptedTransport> http_;
  BackendClient backend_;
  ConnectivityStore store_;
  Scope scope_;
  int reloads_ = 0;
  Subscription reloading_;
};

TEST(ConnectivityDelay, DoublesFromOneSecondUpToThirtyWithJitter) {
  struct Case {
    int attempt;
    double random;
    long long ms;
  };
  const Case cases[] = {{0, 0.5, 1000},   {1, 0.5, 2000}, {4, 0.5, 16000},  {5, 0.5, 30000},
                        {40, 0.5, 30000}, {0, 0.0, 800},  {5, 0.999, 35988}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectivityStore::probeDelay(c.attempt, c.random).count(), c.ms)
        << c.attempt << " " << c.random;
  }
}

TEST_F(ConnectivityStoreTest, AnUnansweredRequestGoesOfflineAndProbesWithBackOffUntilAnswered) {
  request();
  EXPECT_TRUE(store_.offline.peek());
  EXPECT_EQ(probes(), 0u);

  // Probes after 1 s, then 2 s more, then 4 s more.
  for (auto [wait, expected] : {std::pair{999, 0u}, {1, 1u}, {1999, 1u}, {1, 2u}, {4000, 3u}}) {
    loop_.advance(milliseconds(wait));
    loop_.runUntil([] { return false; }, milliseconds(0));
    EXPECT_EQ(probes(), expected) << wait;
  }
  EXPECT_TRUE(store_.offline.peek());
  EXPECT_EQ(reloads_, 0);

  // The service is back: the next probe finds it and everything heals once.
  http_->on("GET", "/auth/v1/health", 200, R"({"name":"GoTrue"})");
  loop_.advance(milliseconds(8000));
  loop_.runUntil([&] { return !store_.offline.peek(); });
  EXPECT_FALSE(store_.offline.peek());
  EXPECT_EQ(reloads_, 1);
  loop_.advance(milliseconds(60000));
  EXPECT_EQ(probes(), 4u);  // no more probing once online
}

TEST_F(ConnectivityStoreTest, AnyAnswerOfTheServiceCountsAsOnline) {
  request();
  ASSERT_TRUE(store_.offline.peek());
  // A refusal is still an answer: the network is there.
  http_->on("*", "/rest/v1/courses", 401, R"({"message":"JWT expired"})");
  request();
  EXPECT_FALSE(store_.offline.peek());
  EXPECT_EQ(reloads_, 1);
}

// What an open screen relies on: asked once per heal while it is shown, never
// after it is gone, even when another one goes away during the same heal.
TEST_F(ConnectivityStoreTest, ReloadsRunWhileTheirSubscriptionLives) {
  int kept = 0, dropped = 0;
  Subscription droppedOne;
  auto keeper = store_.onReconnected([&] {
    ++kept;
    droppedOne.reset();
  });
  droppedOne = store_.onReconnected([&] { ++dropped; });
  for (int heal = 1; heal <= 2; ++heal) {
    request();
    http_->on("*", "/rest/v1/courses", 200, "[]");
    request();
    http_->on("*", "/rest/v1/courses", unreachable);
    EXPECT_EQ(kept, heal);
  }
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(reloads_, 2);
}

}  // namespace
}  // namespace kestrova
