// The course store against the devstack: real PostgREST answers for both
// loads, the access rule and the progress writes. The stack's addresses and
// keys come from the env file named by KESTROVA_DEVSTACK_ENV.
#include <gtest/gtest.h>

#include "tests/support/Devstack.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "frontend/backend/CurlTransport.h"
#include "frontend/stores/CourseStore.h"

namespace kestrova {
namespace {

using format::Instant;
using kestrova::test_support::run;
using std::chrono::milliseconds;

// Gives each test a newly signed-up student and two clients on the same stack. The store under
// test works through the student's client, while the service-role client sets up rows the student
// does not write and reads tables directly to check results.
class CourseStoreDevstack : public testing::Test {
 protected:
  void SetUp() override {
    env_ = kestrova::test_support::readDevstackEnv();
    // Skipping here returns from the set-up and keeps the test body from running, so the pointers
    // below are not used while null.
    if (env_.empty()) GTEST_SKIP() << "KESTROVA_DEVSTACK_ENV names no env file";
    student_ = client(env_.at("SUPABASE_ANON_KEY"));
    service_ = client(env_.at("SUPABASE_SERVICE_ROLE_KEY"));
    std::random_device random;
    // Two random numbers make the address new on each run, since accounts from earlier runs may
    // still be on the stack.
    const std::string email =
        "course-store-" + std::to_string(random()) + std::to_string(random()) + "@example.test";
    auto signedUp = blockOn(student_->auth().signUp(
        email, "Str0ng-pass!", Json{{"name", "Course IT"}, {"role", "student"}}));
    ASSERT_TRUE(signedUp.ok()) << signedUp.error().message;
    // Sign-up can succeed without a session, in which case the student signs in separately. The
    // user id comes from the sign-up answer either way.
    if (!signedUp->session) {
      ASSERT_TRUE(blockOn(student_->auth().signInWithPassword(email, "Str0ng-pass!")).ok());
    }
    ASSERT_TRUE(signedUp->user);
    userId_ = signedUp->user->id;
    // The clock reads the member at each call, so a test moves the store's time by assigning to
    // it.
    store_ = std::make_unique<CourseStore>(*student_, [this] { return now_; });
  }

  std::unique_ptr<BackendClient> client(const std::string& key) {
    Settings settings;
    settings.SupabaseUrl = env_.at("SUPABASE_URL");
    settings.SupabaseKey = key;
    settings.ApiBaseUrl = env_.at("API_BASE_URL");
    // Each client has its own key-value store, so the student's session is not shared with the
    // service client; only the transport is common to both.
    return std::make_unique<BackendClient>(settings, http_, std::make_shared<MemoryKeyValueStore>(),
                                           beastWebSockets());
  }

  Json progressRows(const std::string& chapterId) {
    auto rows = run(service_->from("chapter_progress")
                        .select("*")
                        .eq("user_id", userId_)
                        .eq("chapter_id", chapterId));
    EXPECT_TRUE(rows.ok()) << rows.error().message;
    // A failed read yields an empty array, so the callers' size assertion stops the test before a
    // row is indexed.
    return rows.ok() ? rows.value() : Json::array();
  }

  // Declared first and therefore destroyed last, after the store and the clients.
  Loop loop_;
  std::map<std::string, std::string> env_;
  std::shared_ptr<CurlTransport> http_ = std::make_shared<CurlTransport>();
  std::unique_ptr<BackendClient> student_, service_;
  std::string userId_;
  Instant now_ = format::nowInstant();
  std::unique_ptr<CourseStore> store_;
};

TEST_F(CourseStoreDevstack, PublishedCoursesComeWithChaptersAndTheirRatings) {
  blockOn(store_->loadPublishedCourses());
  ASSERT_EQ(store_->error.peek(), std::nullopt);
  const auto& courses = store_->courses.peek();
  ASSERT_FALSE(courses.empty());

  // The expected averages are computed from the raw review rows, independently of the store.
  auto reviews = run(service_->from("course_reviews").select("course_id, rating"));
  ASSERT_TRUE(reviews.ok());
  std::map<std::string, std::pair<double, int>> totals;
  for (const auto& r : reviews.value()) {
    auto& [sum, count] = totals[r["course_id"].get<std::string>()];
    sum += r["rating"].get<double>();
    ++count;
  }
  for (std::size_t i = 0; i < courses.size(); ++i) {
    const CourseRecord& course = courses[i];
    EXPECT_TRUE(course.is_published) << course.id;
    if (i > 0) {
      EXPECT_GE(*courses[i - 1].created_at, *course.created_at);  // newest first
    }
    // A course without reviews gets a new entry of sum 0 and count 0 here, which selects the 4.5
    // expected below. With ratings 4, 5 and 4 the sum is 13, the average 4.33, and the expected
    // rating 4.3.
    const auto [sum, count] = totals[course.id];
    EXPECT_EQ(course.reviewsCount, count) << course.id;
    EXPECT_NEAR(course.rating, count ? std::round(sum / count * 10) / 10 : 4.5, 1e-9) << course.id;
  }
  const auto algebra = std::find_if(courses.begin(), courses.end(),
                                    [](const auto& c) { return c.id == "course-maths-algebra"; });
  // Stops the test before a missing course would be dereferenced; the chapter lookup is guarded
  // the same way.
  ASSERT_NE(algebra, courses.end());
  const auto chapter = std::find_if(algebra->chapters.begin(), algebra->chapters.end(),
                                    [](const auto& c) { return c.id == "ch-alg-1"; });
  ASSERT_NE(chapter, algebra->chapters.end());
  EXPECT_FALSE(chapter->attachments.empty());
  EXPECT_TRUE(algebra->teacher && algebra->teacher->name);
}

TEST_F(CourseStoreDevstack, EnrolmentShowsInMyCoursesAndGrantsAccessUpToTheMillisecond) {
  // Checked before any purchase exists, so the later grant can only come from the rows inserted
  // below.
  EXPECT_FALSE(blockOn(store_->ensureCourseAccess("course-maths-algebra", userId_)));
  auto enrolled = run(student_->from("purchases")
                          .insert(Json{{"user_id", userId_},
                                       {"course_id", "course-maths-algebra"},
                                       {"amount", 0},
                                       {"status", "success"}}));
  ASSERT_TRUE(enrolled.ok()) << enrolled.error().message;

  // A time-limited purchase of a paid course, written as the payment backend would.
  const std::string expiry = "2031-06-01T10:00:00.250Z";
  auto paid = run(service_->from("purchases")
                      .insert(Json{{"user_id", userId_},
                                   {"course_id", "course-chemistry-organic"},
                                   {"amount", 999},
                                   {"status", "success"},
                                   {"expiry_date", expiry},
                                   {"subscription_status", "active"}}));
  ASSERT_TRUE(paid.ok()) << paid.error().message;

  blockOn(store_->loadMyCourses(userId_));
  ASSERT_EQ(store_->error.peek(), std::nullopt);
  const auto& mine = store_->myCourses.peek();
  ASSERT_EQ(mine.size(), 2u);
  for (const EnrolledCourse& course : mine) {
    EXPECT_TRUE(course.enrollment.created_at) << course.id;
    EXPECT_FALSE(course.chapters.empty()) << course.id;
  }
  // The free enrolment was inserted without an expiry date, and access is checked at the time
  // taken during set-up.
  EXPECT_TRUE(blockOn(store_->ensureCourseAccess("course-maths-algebra", userId_)));

  // The expiry instant itself still grants access, and one millisecond later does not: .250 passes
  // and .251 is refused. The fraction matters, because an expiry cut to whole seconds would
  // already refuse at .250.
  now_ = *format::parseInstant(expiry);
  EXPECT_TRUE(blockOn(store_->ensureCourseAccess("course-chemistry-organic", userId_)));
  // A second store with its own clock asks again, so the answer does not depend on anything the
  // first store holds.
  CourseStore later(*student_, [&] { return *format::parseInstant(expiry) + milliseconds(1); });
  EXPECT_FALSE(blockOn(later.ensureCourseAccess("course-chemistry-organic", userId_)));
}

TEST_F(CourseStoreDevstack, WritingProgressTwiceLeavesOneRowAndKeepsItsCounters) {
  auto enrolled = run(student_->from("purchases")
                          .insert(Json{{"user_id", userId_},
                                       {"course_id", "course-maths-algebra"},
                                       {"amount", 0},
                                       {"status", "success"}}));
  ASSERT_TRUE(enrolled.ok()) << enrolled.error().message;

  blockOn(store_->markChapterCompleted("course-maths-algebra", "ch-alg-1", userId_));
  // The repeated write must land on the existing row; a plain second insert would break the
  // single-row check below.
  blockOn(store_->markChapterCompleted("course-maths-algebra", "ch-alg-1", userId_));
  Json rows = progressRows("ch-alg-1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["is_completed"], true);

  // Puts a recognisable counter value in the row through the service client. A completion write
  // that replaced the whole row would lose the 30.
  ASSERT_TRUE(run(service_->from("chapter_progress")
                      .update(Json{{"watch_time_seconds", 30}})
                      .eq("id", rows[0]["id"].get<std::string>()))
                  .ok());
  // Unmarking is expected to keep the row and flip only its flag, so the same single row is read
  // back with its watch time.
  blockOn(store_->unmarkChapterCompleted("course-maths-algebra", "ch-alg-1", userId_));
  rows = progressRows("ch-alg-1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["is_completed"], false);
  EXPECT_EQ(rows[0]["watch_time_seconds"], 30);

  blockOn(store_->markChapterCompleted("course-maths-algebra", "ch-alg-2", userId_));
  // This store has seen none of the writes above, so what it reports must come from the load.
  CourseStore fresh(*student_);
  blockOn(fresh.loadProgress("course-maths-algebra", userId_));
  // The first chapter still has a row, but its flag is false, so only the second is listed as
  // completed. The per-chapter records keep the first one too, with its 30 seconds.
  EXPECT_EQ(fresh.progress.peek().at("course-maths-algebra"), std::vector<std::string>{"ch-alg-2"});
  EXPECT_EQ(
      fresh.chapterProgress.peek().at("course-maths-algebra").at("ch-alg-1").watch_time_seconds,
      30);
}

}  // namespace
}  // namespace kestrova
