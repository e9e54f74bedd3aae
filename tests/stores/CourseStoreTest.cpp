/*
 * Runs the course store against in-memory transports and checks what it leaves in its observable
 * fields and which requests it sends. A test scripts or holds the backend's answers, drives a
 * store task to its end with blockOn or spawns it in a scope, then reads the fields with peek. One
 * fixture template wires loop, transport, backend and store for both test classes; they differ
 * only in the transport. The scripted one answers by itself, while the held one lets a test choose
 * the order of the answers. Time is fixed, so expiry limits and written timestamps are exact.
 */
#include "frontend/stores/CourseStore.h"

#include <gtest/gtest.h>

#include <memory>

#include "frontend/backend/ScriptedTransport.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Watch.h"

namespace kestrova {
namespace {

using format::Instant;
using format::parseInstant;
using std::chrono::milliseconds;

// Serves as the store's clock in each test here. The expiry cases sit exactly on it or one
// millisecond before it, and written progress carries it as updated_at, so changing it means
// changing those literals too.
const Instant kNow = *parseInstant("2026-03-05T12:00:00.000Z");

// A transport that keeps every request until the test answers it, so tests
// decide the order in which answers arrive.
class HeldTransport final : public HttpTransport {
 public:
  struct Pending {
    HttpRequest request;
    Done done;
  };
  // Never calls done itself: a task waiting on this request stays suspended until answer picks the
  // request out.
  void send(HttpRequest request, Done done) override {
    pending.push_back({std::move(request), std::move(done)});
  }
  // Newest matters when two held requests go to the same address, as with two overlapping course
  // reads.
  enum Which { Oldest, Newest };
  // Answers the oldest (or newest) held request whose address contains urlPart.
  void answer(const std::string& urlPart, int status, std::string body, Which which = Oldest) {
    // Holds the index of the chosen request. Oldest stops at the first match; Newest lets later
    // matches overwrite it. With matches at 0 and 2, Oldest yields 0 and Newest yields 2.
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].request.url.find(urlPart) == std::string::npos) continue;
      found = i;
      if (which == Oldest) break;
    }
    if (!found) {
      // A wrong address part fails the test here and calls nothing, so the waiting task simply
      // stays suspended.
      ADD_FAILURE() << "no held request to " << urlPart;
      return;
    }
    // The callback is taken out and its entry erased before the call, because the resumed code may
    // send another request. That would append to this same vector and could move its elements
    // while one was still in use.
    Done done = std::move(pending[*found].done);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*found));
    done(ScriptedTransport::json(status, std::move(body)));
  }
  std::vector<Pending> pending;
};

// The values only have to be filled in: requests go to the transport handed to the backend, not to
// a server.
Settings settings() {
  Settings s;
  s.SupabaseUrl = "http://127.0.0.1:9";
  s.SupabaseKey = "anon";
  return s;
}

// The order of the members matters, as they are built from top to bottom and destroyed in reverse.
// The backend needs a finished transport, the store needs a finished backend, and the loop
// outlives them all.
template <class Transport>
struct StoreFixture {
  Loop loop;
  std::shared_ptr<Transport> http = std::make_shared<Transport>();
  BackendClient backend{settings(), http, std::make_shared<MemoryKeyValueStore>(), {}};
  CourseStore store{backend, [] { return kNow; }};
};

class CourseStoreTest : public testing::Test, protected StoreFixture<ScriptedTransport> {
 protected:
  // The course lists take their ratings from a second read, so a test that loads a list has to
  // script this answer as well.
  void reviews(std::string body) {
    http->on("GET", "/rest/v1/course_reviews", 200, std::move(body));
  }
};

// Averages are rounded to one decimal: c1 has 13 / 3 = 4.33, giving 4.3, and c4 has 14 / 3 = 4.67,
// giving 4.7. A course without reviews, c3, gets the default 4.5 with a count of 0, so only the
// count tells it apart from c2, whose real average is 4.5.
TEST_F(CourseStoreTest, PublishedCoursesCarryTheirRatingSummary) {
  http->on("GET", "/rest/v1/courses", 200, R"([
    {"id":"c1","title":"Algebra","price":1499,"teacher":{"name":"T"},"chapters":[{"id":"h1","lessons":[{"id":"l1"}],"attachments":[]}]},
    {"id":"c2","title":"Physics"},
    {"id":"c3","title":"History"},
    {"id":"c4","title":"Art"}])");
  reviews(
      R"([{"course_id":"c1","rating":5},{"course_id":"c1","rating":4},{"course_id":"c1","rating":4},
             {"course_id":"c2","rating":5},{"course_id":"c2","rating":4},
             {"course_id":"c4","rating":5},{"course_id":"c4","rating":5},{"course_id":"c4","rating":4}])");
  // Seeds an error so that the null check further down proves a successful load clears it, not
  // merely that none was set.
  store.error.set("old failure");

  blockOn(store.loadPublishedCourses());

  const auto& courses = store.courses.peek();
  // Has to be fatal, since the loop below indexes four elements without checking.
  ASSERT_EQ(courses.size(), 4u);
  const struct {
    const char* id;
    double rating;
    std::int64_t count;
  } expected[] = {{"c1", 4.3, 3}, {"c2", 4.5, 2}, {"c3", 4.5, 0}, {"c4", 4.7, 3}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(courses[i].id, expected[i].id);
    EXPECT_DOUBLE_EQ(courses[i].rating, expected[i].rating) << expected[i].id;
    EXPECT_EQ(courses[i].reviewsCount, expected[i].count) << expected[i].id;
  }
  EXPECT_EQ(courses[0].teacher->name, "T");
  EXPECT_EQ(courses[0].chapters.at(0).lessons.at(0).id, "l1");
  EXPECT_FALSE(store.loadingCourses.peek());
  EXPECT_EQ(store.error.peek(), std::nullopt);

  // The query is compared in its percent-encoded form: %3A is a colon, %21 an exclamation mark,
  // %28 and %29 are parentheses and %2C a comma. The asterisk stays as it is.
  const std::string url = http->requestsTo("/rest/v1/courses")[0].url;
  for (const char* part :
       {"is_published=eq.true", "order=created_at.desc", "teacher%3Aprofiles%21teacher_id",
        "attachments%28*%29", "lessons%28*%29", "is_enrollment_closed"}) {
    EXPECT_NE(url.find(part), std::string::npos) << part << " in " << url;
  }
  EXPECT_NE(http->requestsTo("/rest/v1/course_reviews")[0].url.find("select=course_id%2Crating"),
            std::string::npos);
}

// The first load puts one course in the list. Both failures then run over that same state, so the
// list must survive two of them, and the second message must replace the first.
TEST_F(CourseStoreTest, AFailedCourseReadKeepsTheListAndReportsTheMessage) {
  http->on("GET", "/rest/v1/courses", 200, R"([{"id":"c1"}])");
  reviews("[]");
  blockOn(store.loadPublishedCourses());

  const struct {
    int status;
    const char* body;
    const char* error;
  } cases[] = {{500, R"({"message":"database is down"})", "database is down"},
               {400, R"({"message":"bad filter"})", "bad filter"}};
  for (const auto& c : cases) {
    // Scripting the same method and address again replaces the earlier answer for the requests
    // that follow.
    http->on("GET", "/rest/v1/courses", c.status, c.body);
    blockOn(store.loadPublishedCourses());
    EXPECT_EQ(store.error.peek(), c.error);
    EXPECT_FALSE(store.loadingCourses.peek());
    ASSERT_EQ(store.courses.peek().size(), 1u);
  }
}

// Ratings are an extra: when their read fails, the courses still appear with 4.5 and a count of 0,
// and the failure isn't reported in error.
TEST_F(CourseStoreTest, AFailedReviewReadFallsBackToTheDefaultRating) {
  http->on("GET", "/rest/v1/courses", 200, R"([{"id":"c1"}])");
  http->on("GET", "/rest/v1/course_reviews", 500, R"({"message":"no reviews"})");
  blockOn(store.loadPublishedCourses());
  ASSERT_EQ(store.courses.peek().size(), 1u);
  EXPECT_DOUBLE_EQ(store.courses.peek()[0].rating, 4.5);
  EXPECT_EQ(store.courses.peek()[0].reviewsCount, 0);
  EXPECT_EQ(store.error.peek(), std::nullopt);
}

TEST_F(CourseStoreTest, MyCoursesWithoutAStudentIsEmptyAndLeavesLoadingAlone) {
  // Starts from one entry and a raised flag, the opposite of a new store, so the checks can tell a
  // cleared list and an untouched flag from initial values.
  store.myCourses.set(std::vector<EnrolledCourse>(1));
  store.loadingMyCourses.set(true);
  blockOn(store.loadMyCourses(std::nullopt));
  EXPECT_TRUE(store.myCourses.peek().empty());
  EXPECT_TRUE(store.loadingMyCourses.peek());
  // Without a student the list is emptied locally; nothing is asked of the backend.
  EXPECT_TRUE(http->requests().empty());
}

// Four purchase rows become two records. The third row repeats c1, so it replaces title, expiry
// and creation date but keeps index 0, ahead of c2. The last row has no course and is dropped.
TEST_F(CourseStoreTest, MyCoursesKeepOneRecordPerCourseAtItsFirstPlaceWithItsLastValues) {
  http->on("GET", "/rest/v1/purchases", 200, R"([
    {"expiry_date":"2026-04-01T00:00:00Z","created_at":"2026-01-01T00:00:00Z","course":{"id":"c1","title":"Old"}},
    {"expiry_date":null,"created_at":"2026-01-02T00:00:00Z","course":{"id":"c2","chapters":[{"id":"h1","duration":60}]}},
    {"expiry_date":"2026-09-01T00:00:00Z","created_at":"2026-02-01T00:00:00Z","course":{"id":"c1","title":"New"}},
    {"expiry_date":null,"created_at":"2026-02-02T00:00:00Z","course":null}])");
  reviews(R"([{"course_id":"c2","rating":4}])");

  blockOn(store.loadMyCourses("u1"));

  const auto& mine = store.myCourses.peek();
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].id, "c1");
  EXPECT_EQ(mine[0].title, "New");
  EXPECT_EQ(mine[0].enrollment.expiry_date, "2026-09-01T00:00:00Z");
  EXPECT_EQ(mine[0].enrollment.created_at, "2026-02-01T00:00:00Z");
  EXPECT_EQ(mine[1].id, "c2");
  EXPECT_EQ(mine[1].enrollment.expiry_date, std::nullopt);
  EXPECT_EQ(mine[1].chapters.at(0).duration, 60);
  // A single review of 4 gives 4.0 and a count of 1, so purchased courses get their ratings in the
  // same way as published ones.
  EXPECT_DOUBLE_EQ(mine[1].rating, 4.0);
  EXPECT_EQ(mine[1].reviewsCount, 1);

  const std::string url = http->requestsTo("/rest/v1/purchases")[0].url;
  for (const char* part : {"user_id=eq.u1", "status=eq.success", "course%3Acourses%28",
                           "chapters%28id%2Cduration%29"}) {
    EXPECT_NE(url.find(part), std::string::npos) << part << " in " << url;
  }
}

// Access needs a successful purchase that has not run out. The limit is inclusive: an expiry equal
// to now still grants access, one millisecond earlier does not. An expired subscription denies
// access even with an expiry in 2027, and a missing expiry means no limit. Whatever can't be
// decided, an unreadable date or a failed read, counts as no access.
TEST_F(CourseStoreTest, AccessFollowsStatusExpiryAndSubscription) {
  const struct {
    const char* name;
    int status;
    std::string body;
    bool access;
  } cases[] = {
      {"expiry exactly now", 200,
       R"([{"id":"p","status":"success","expiry_date":"2026-03-05T12:00:00.000Z"}])", true},
      {"expiry a millisecond ago", 200,
       R"([{"id":"p","status":"success","expiry_date":"2026-03-05T11:59:59.999Z"}])", false},
      {"expired subscription", 200,
       R"([{"id":"p","status":"success","expiry_date":"2027-01-01T00:00:00Z","subscription_status":"expired"}])",
       false},
      {"active subscription", 200,
       R"([{"id":"p","status":"success","expiry_date":"2027-01-01T00:00:00Z","subscription_status":"active"}])",
       true},
      {"no expiry, no subscription", 200, R"([{"id":"p","status":"success"}])", true},
      {"unreadable expiry", 200, R"([{"id":"p","status":"success","expiry_date":"soon"}])", false},
      {"no purchase", 200, "[]", false},
      {"failed read", 500, R"({"message":"down"})", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A course id of its own for each case, c0 to c7, keeps a remembered true answer from deciding
    // a later case.
    const std::string course = "c" + std::to_string(n++);
    http->on("GET", "course_id=eq." + course, c.status, c.body);
    EXPECT_EQ(blockOn(store.ensureCourseAccess(course, "u1")), c.access) << c.name;
    // The key is student first and course second, the reverse of the call's arguments. Since at
    // throws on a missing key, this also shows that false answers are recorded in the map.
    EXPECT_EQ(store.hasAccessMap.peek().at({"u1", course}), c.access) << c.name;
  }
  const std::string url = http->requestsTo("course_id=eq.c0")[0].url;
  for (const char* part : {"user_id=eq.u1", "status=eq.success", "limit=1",
                           "select=id%2Cstatus%2Cexpiry_date%2Csubscription_status"}) {
    EXPECT_NE(url.find(part), std::string::npos) << part << " in " << url;
  }
}

// The request count shows what is reused. Two calls for u1 cost one request, two for u2 cost two
// more because a false answer is asked again, and a call without a student costs none, so the
// total stays at 3.
TEST_F(CourseStoreTest, OnlyTrueAnswersAreReusedAndOnlyForTheirStudent) {
  http->on("GET", "/rest/v1/purchases", 200, R"([{"id":"p","status":"success"}])");
  EXPECT_TRUE(blockOn(store.ensureCourseAccess("c1", "u1")));
  // Even if the purchase goes away, the true answer lasts for the run.
  http->on("GET", "/rest/v1/purchases", 200, "[]");
  EXPECT_TRUE(blockOn(store.ensureCourseAccess("c1", "u1")));
  EXPECT_EQ(http->requests().size(), 1u);

  // Another student on the same machine asks for themselves.
  EXPECT_FALSE(blockOn(store.ensureCourseAccess("c1", "u2")));
  EXPECT_FALSE(blockOn(store.ensureCourseAccess("c1", "u2")));
  EXPECT_EQ(http->requests().size(), 3u);

  EXPECT_FALSE(blockOn(store.ensureCourseAccess("c1", std::nullopt)));
  EXPECT_EQ(http->requests().size(), 3u);
}

// The completed ids and the per-chapter records are two views that have to move together through
// loading, marking and unmarking.
TEST_F(CourseStoreTest, ProgressLoadsAndFollowsMarkAndUnmark) {
  http->on("GET", "/rest/v1/chapter_progress", 200, R"([
    {"chapter_id":"h1","is_completed":true,"watch_time_seconds":120,"last_position_seconds":30},
    {"chapter_id":"h2","is_completed":false,"watch_time_seconds":5},
    {"chapter_id":"h3","is_completed":true}])");
  http->on("POST", "/rest/v1/chapter_progress", 201, "");
  // Loads the same rows under a second course, so the check near the end can show that changes to
  // c1 stay within c1. It also makes this the first read, which is why the c1 read is looked up at
  // index 1.
  blockOn(store.loadProgress("other", "u1"));

  blockOn(store.loadProgress("c1", "u1"));
  // h2 has a record but isn't completed, so it is missing from the ids while its watch time is
  // still kept.
  EXPECT_EQ(store.progress.peek().at("c1"), (std::vector<std::string>{"h1", "h3"}));
  EXPECT_EQ(store.chapterProgress.peek().at("c1").at("h2").watch_time_seconds, 5);
  const std::string readUrl = http->requestsTo("/rest/v1/chapter_progress")[1].url;
  EXPECT_NE(readUrl.find("user_id=eq.u1"), std::string::npos);
  EXPECT_NE(readUrl.find("course_id=eq.c1"), std::string::npos);

  blockOn(store.markChapterCompleted("c1", "h2", "u1"));
  // Marking twice sends two writes but adds the id once. The ids stay sorted, so h2 lands between
  // h1 and h3 instead of at the end.
  blockOn(store.markChapterCompleted("c1", "h2", "u1"));
  EXPECT_EQ(store.progress.peek().at("c1"), (std::vector<std::string>{"h1", "h2", "h3"}));
  EXPECT_TRUE(store.chapterProgress.peek().at("c1").at("h2").is_completed);
  EXPECT_EQ(store.chapterProgress.peek().at("c1").at("h2").watch_time_seconds, 5);

  // h9 has no loaded record, so marking it creates one with its id and with zero watch time and
  // position.
  blockOn(store.markChapterCompleted("c1", "h9", "u1"));
  const ChapterProgress& fresh = store.chapterProgress.peek().at("c1").at("h9");
  EXPECT_EQ(fresh.chapter_id, "h9");
  EXPECT_TRUE(fresh.is_completed);
  EXPECT_EQ(fresh.watch_time_seconds, 0);
  EXPECT_EQ(fresh.last_position_seconds, 0);

  // Unmarking takes the id out of the list but keeps the record with its 120 seconds; only the
  // completion flag changes.
  blockOn(store.unmarkChapterCompleted("c1", "h1", "u1"));
  EXPECT_EQ(store.progress.peek().at("c1"), (std::vector<std::string>{"h2", "h3", "h9"}));
  EXPECT_FALSE(store.chapterProgress.peek().at("c1").at("h1").is_completed);
  EXPECT_EQ(store.chapterProgress.peek().at("c1").at("h1").watch_time_seconds, 120);
  EXPECT_EQ(store.progress.peek().at("other"), (std::vector<std::string>{"h1", "h3"}));

  // The conflict parameter separates the writes from the reads of the same table. The four are h2
  // twice, h9, and then the unmarking of h1, which is why index 3 carries false.
  const auto writes =
      http->requestsTo("/rest/v1/chapter_progress?on_conflict=user_id%2Cchapter_id");
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].method, "POST");
  // Comparing parsed JSON ignores key order but still fails on an extra or missing field, so watch
  // time can't slip into the write.
  EXPECT_EQ(Json::parse(writes[0].body),
            Json::parse(R"({"user_id":"u1","course_id":"c1","chapter_id":"h2","is_completed":true,
                           "updated_at":"2026-03-05T12:00:00.000Z"})"));
  EXPECT_EQ(Json::parse(writes[3].body)["is_completed"], false);
  // This preference makes PostgREST update the row that already exists for the student and chapter
  // instead of rejecting the insert as a duplicate.
  EXPECT_NE(writes[0].header("Prefer").find("resolution=merge-duplicates"), std::string::npos);
}

TEST_F(CourseStoreTest, CompletedIdsChangeOnlyWithCompletion) {
  http->on("GET", "/rest/v1/chapter_progress", 200, R"([{"chapter_id":"h1","is_completed":true}])");
  http->on("POST", "/rest/v1/chapter_progress", 201, "");
  http->on("POST", "/rest/v1/rpc/record_watch_progress", 200,
           R"({"chapter_id":"h2","watch_time_seconds":40,"last_position_seconds":35})");
  blockOn(store.loadProgress("c1", "u1"));
  int drawn = 0;
  // Reading with get subscribes the watch to progress, so it runs again when that field changes.
  // The peek calls elsewhere in the test subscribe to nothing.
  Watch completion([&] {
    store.progress.get();
    ++drawn;
  });
  // The condition is never true, so the loop runs for the full time and a pending rerun of the
  // watch gets its turn before drawn is checked.
  const auto settle = [&] { loop.runUntil([] { return false; }, milliseconds(5)); };

  EXPECT_EQ(blockOn(store.recordWatchProgress("c1", "h2", 40, 35, "s1")), SaveOutcome::Saved);
  settle();
  EXPECT_EQ(store.chapterProgress.peek().at("c1").at("h2").watch_time_seconds, 40);
  EXPECT_EQ(store.progress.peek().at("c1"), std::vector<std::string>{"h1"});
  EXPECT_EQ(drawn, 1);  // a saved watch time leaves completion's readers alone

  blockOn(store.markChapterCompleted("c1", "h2", "u1"));
  settle();
  EXPECT_EQ(store.progress.peek().at("c1"), (std::vector<std::string>{"h1", "h2"}));
  // Completion is merged into the record that the watch-time save created, so the 40 seconds
  // remain.
  EXPECT_EQ(store.chapterProgress.peek().at("c1").at("h2").watch_time_seconds, 40);
  EXPECT_EQ(drawn, 2);
}

TEST_F(CourseStoreTest, FailedProgressOperationsLeaveTheStateAsItWas) {
  http->on("GET", "/rest/v1/chapter_progress", 200, R"([{"chapter_id":"h1","is_completed":true}])");
  blockOn(store.loadProgress("c1", "u1"));
  // auto without a reference takes a copy. A reference would follow the store and make the later
  // comparison pass whatever happened.
  const auto progress = store.progress.peek();

  // The star stands for each method, so the read and both writes below fail alike.
  http->on("*", "/rest/v1/chapter_progress", 500, R"({"message":"down"})");
  blockOn(store.loadProgress("c1", "u1"));
  blockOn(store.markChapterCompleted("c1", "h2", "u1"));
  blockOn(store.unmarkChapterCompleted("c1", "h1", "u1"));
  EXPECT_EQ(store.progress.peek(), progress);
  EXPECT_TRUE(store.chapterProgress.peek().at("c1").at("h1").is_completed);
  // A failed mark must not leave a record behind for a chapter that had none.
  EXPECT_FALSE(store.chapterProgress.peek().at("c1").contains("h2"));
}

class CourseStoreOrderTest : public testing::Test, protected StoreFixture<HeldTransport> {
 protected:
  // Gives spawned tasks time to run up to their next held request, or to finish after an answer.
  // Without it, answer could look for a request that hasn't been sent yet.
  void settle() {
    loop.runUntil([] { return false; }, milliseconds(20));
  }
};

// Two overlapping course reads and a purchase read show that arrival decides: whichever course
// answer comes last stays in the list, even if it was asked for first.
TEST_F(CourseStoreOrderTest, AnswersLandInTheOrderTheyArrive) {
  Scope screen;
  screen.spawn(store.loadPublishedCourses());
  screen.spawn(store.loadMyCourses("u1"));
  screen.spawn(store.loadPublishedCourses());
  settle();
  EXPECT_TRUE(store.loadingCourses.peek());
  EXPECT_TRUE(store.loadingMyCourses.peek());

  // My courses finish first and clear their own flag only.
  http->answer("/rest/v1/purchases", 200, R"([{"course":{"id":"m1"}}])");
  settle();
  // A list asks for its reviews only after its own rows have arrived. Both course reads are still
  // unanswered, so the one reviews request held here belongs to the purchases.
  http->answer("/rest/v1/course_reviews", 200, "[]");
  settle();
  EXPECT_FALSE(store.loadingMyCourses.peek());
  EXPECT_TRUE(store.loadingCourses.peek());
  EXPECT_EQ(store.myCourses.peek().size(), 1u);

  // The later course read answers first; the earlier, slower one then wins.
  http->answer("/rest/v1/courses", 200, R"([{"id":"later"}])", HeldTransport::Newest);
  settle();
  http->answer("/rest/v1/course_reviews", 200, "[]");
  settle();
  EXPECT_EQ(store.courses.peek().at(0).id, "later");
  // Only the first course read is still held, so the default choice finds it.
  http->answer("/rest/v1/courses", 200, R"([{"id":"earlier"}])");
  settle();
  http->answer("/rest/v1/course_reviews", 200, "[]");
  settle();
  EXPECT_EQ(store.courses.peek().at(0).id, "earlier");
  EXPECT_TRUE(http->pending.empty());
}

// The write belongs to the store, not to the screen that started it. Closing the screen drops only
// the screen's own continuation.
TEST_F(CourseStoreOrderTest, WorkFinishesInTheStoreAfterTheScreenCloses) {
  auto screen = std::make_unique<Scope>();
  bool resumed = false;
  // The store and the flag are passed as parameters because a coroutine copies those, here
  // references, into its frame. Captures would live in the lambda object, which is gone after this
  // statement while the task is still suspended.
  screen->spawn([](CourseStore& store, bool& resumed) -> Task<void> {
    co_await store.markChapterCompleted("c1", "h1", "u1");
    resumed = true;
  }(store, resumed));
  // The write has to reach the transport before the scope is destroyed, or there would be nothing
  // left to answer.
  settle();
  screen.reset();
  http->answer("/rest/v1/chapter_progress", 201, "");
  settle();
  EXPECT_EQ(store.progress.peek().at("c1"), std::vector<std::string>{"h1"});
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace kestrova
