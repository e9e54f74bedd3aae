/*
 * Checks how JSON answers become typed rows, first by decoding texts directly and then through
 * whole queries on the fake transport. The sample data is deliberately uneven, with nulls, missing
 * fields, an unknown column and numbers where text is expected, because one odd field must not
 * make the whole answer fail.
 */
#include <gtest/gtest.h>

#include "frontend/backend/Records.h"
#include "tests/backend/BackendFixture.h"

namespace kestrova {
namespace {

using testing::BackendFixture;

// The second row leaves out most fields and has a number as its id; the first mixes nulls with an
// extra nested column that has no place in the record.
const char* const kCourses = R"([
  {"id":"c1","title":"Algebra","description":null,"price":499.5,"thumbnail_url":"https://img/c1.png",
   "is_published":true,"is_enrollment_closed":null,"expiry_days":null,"purchases_count":12,
   "created_at":"2026-01-02T03:04:05.000Z","unknown_column":{"nested":[1,2,3]},
   "teacher":{"name":"Meera \"M\" Rao","profile_image":""},
   "chapters":[{"id":"ch1","course_id":"c1","title":"Intro","position":null,"duration":600,"is_demo":true,
                "lessons":[{"id":"l1","title":"Part 1","is_free":true,"duration":300.0}],
                "attachments":[{"id":"a1","name":"notes.pdf","file_type":"pdf"}]}]},
  {"id":7,"title":"Numbers as identifiers","teacher":null,"chapters":[]}
])";

TEST(Records, CourseListDecodesNestedRowsAndToleratesGaps) {
  std::string body = kCourses;
  auto courses = decodeAnswer<std::vector<Course>>(body);
  ASSERT_TRUE(courses.ok()) << courses.error().message;
  ASSERT_EQ(courses->size(), 2u);
  const auto& c = courses->at(0);
  EXPECT_EQ(c.id, "c1");
  EXPECT_EQ(c.price, 499.5);
  // A null in the answer leaves the optional field without a value instead of failing the row.
  EXPECT_FALSE(c.description);
  EXPECT_FALSE(c.is_enrollment_closed);
  EXPECT_FALSE(c.expiry_days);
  EXPECT_EQ(c.purchases_count, 12);
  ASSERT_TRUE(c.teacher);
  EXPECT_EQ(c.teacher->name, "Meera \"M\" Rao");
  EXPECT_EQ(c.teacher->profile_image, "");  // an empty text is kept, not none
  ASSERT_EQ(c.chapters.size(), 1u);
  EXPECT_FALSE(c.chapters[0].position);
  EXPECT_TRUE(c.chapters[0].is_demo);
  ASSERT_EQ(c.chapters[0].lessons.size(), 1u);
  // The lesson's duration arrives as 300.0 and must still compare equal to 300.
  EXPECT_EQ(c.chapters[0].lessons[0].duration, 300);
  EXPECT_EQ(c.chapters[0].attachments[0].file_type, "pdf");
  // The numeric id 7 is turned into the text "7".
  EXPECT_EQ(courses->at(1).id, "7");
  EXPECT_FALSE(courses->at(1).teacher);
}

TEST(Records, ZeroOrOneRowAndMalformedAnswers) {
  std::string none = "[]", one = R"([{"id":"u1","streak_count":null}])",
              two = R"([{"id":"a"},{"id":"b"}])";
  // Success and presence are separate: no rows is a successful answer holding nothing, so both
  // levels are checked.
  auto a = decodeAnswer<std::optional<UserRow>>(none);
  ASSERT_TRUE(a.ok());
  EXPECT_FALSE(a.value());
  auto b = decodeAnswer<std::optional<UserRow>>(one);
  ASSERT_TRUE(b.ok() && b.value());
  EXPECT_FALSE(b.value()->streak_count);
  auto c = decodeAnswer<std::optional<UserRow>>(two);
  ASSERT_FALSE(c.ok());
  // Two rows where at most one is allowed give the same code the service uses for a failed
  // single-row request.
  EXPECT_EQ(c.error().code, "PGRST116");
  // Cut off in the middle of an object, so decoding must return an error and not the part read so
  // far.
  std::string broken = R"([{"id":"x",)";
  EXPECT_FALSE(decodeAnswer<std::vector<UserRow>>(broken).ok());
}

TEST(Records, TypedQueriesDecodeTheAnswer) {
  BackendFixture f;
  f.http->on("POST", "/rest/v1/rpc/get_student_analytics", 200,
             R"({"courses_enrolled":2,"total_watch_time":5400,"course_progress":[
                 {"course_id":"c1","course_title":"Algebra","completed_chapters":3,"total_chapters":4,
                  "completion_percentage":75,"has_certificate":false}]})");
  // as<Analytics>() sets the type the answer is decoded into; an rpc answer may be a plain object
  // and not a list of rows.
  auto analytics =
      f.run(f.client->rpc("get_student_analytics", Json{{"student_id", "u1"}}).as<Analytics>());
  ASSERT_TRUE(analytics.ok()) << analytics.error().message;
  EXPECT_EQ(analytics->total_watch_time, 5400);
  EXPECT_EQ(analytics->course_progress.at(0).completion_percentage, 75);

  f.http->on("GET", "/rest/v1/certificates", 406,
             R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object"})");
  auto certificate = f.run(
      f.client->from("certificates").select("*").eq("user_id", "u1").single().as<Certificate>());
  // The error body must not be decoded as a certificate: the service's message has to come through
  // the typed query unchanged.
  ASSERT_FALSE(certificate.ok());
  EXPECT_EQ(certificate.error().message, "Cannot coerce the result to a single JSON object");
}

}  // namespace
}  // namespace kestrova
