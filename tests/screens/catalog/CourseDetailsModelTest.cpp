/*
 * Exercises the data side of the course details page without drawing it. The CourseLayers tests
 * feed one course from several sources and read the merged result through shown(), which must
 * follow the rank of the sources. The other tests cover plain functions that take the passed
 * course's id out of the route state, round the progress, word the access line and choose the
 * instructor to show.
 */
#include <gtest/gtest.h>

#include <functional>

#include "frontend/backend/RecordJson.h"
#include "frontend/screens/catalog/CourseDetailsModel.h"

namespace kestrova::catalog {
namespace {

using nlohmann::json;

// A deliberately thin record: no purchase count, and a chapter with an id and a duration but no
// title. It shares the ids c1 and ch1 with kPassed, so a merge that took its gaps as values would
// lose the count of 9 and the title "Whole chapter".
EnrolledCourse enrolled() {
  EnrolledCourse record;
  record.id = "c1";
  record.title = "From my courses";
  record.purchases_count = std::nullopt;
  record.rating = 3.5;
  record.reviewsCount = 4;
  record.enrollment = Enrollment{"2030-01-01T00:00:00.000Z", "2026-01-01T00:00:00.000Z"};
  Chapter thin;
  thin.id = "ch1";
  thin.duration = 60;
  record.chapters = {thin};
  return record;
}

const json kPassed = {{"id", "c1"},
                      {"title", "Passed"},
                      {"purchases_count", 9},
                      {"chapters", json::array({{{"id", "ch1"}, {"title", "Whole chapter"}}})}};
const json kDetails = {{"id", "c1"}, {"title", "Fresh"}, {"instructors", {{"name", "Dr. Iyer"}}}};

// Whatever order the sources answer in, the details read wins for its
// fields, the enrolled record brings the enrolment and rating, and the
// passed record keeps what nobody else knows.
TEST(CourseLayersTest, PrecedenceHoldsInEveryOrderOfArrival) {
  using Step = std::function<void(CourseLayers&)>;
  const Step details = [](CourseLayers& l) { l.setDetails(kDetails); };
  const Step mine = [](CourseLayers& l) { l.setEnrolled(enrolled()); };
  // All three sources hold a title, so "Fresh" must come out even when the enrolled record is set
  // last.
  for (const auto& order : {std::vector<Step>{details, mine}, std::vector<Step>{mine, details}}) {
    CourseLayers layers(kPassed);
    for (const auto& step : order) step(layers);
    const DetailsCourse& shown = layers.shown();
    EXPECT_EQ(shown.title, "Fresh");
    ASSERT_TRUE(shown.instructors);
    EXPECT_EQ(shown.instructors->name, "Dr. Iyer");
    EXPECT_EQ(shown.purchases_count, 9);
    EXPECT_EQ(shown.rating, 3.5);
    EXPECT_EQ(shown.reviewsCount, 4);
    ASSERT_TRUE(shown.enrollment);
    EXPECT_EQ(shown.enrollment->expiry_date, "2030-01-01T00:00:00.000Z");
    ASSERT_EQ(shown.chapters.size(), 1u);
    EXPECT_EQ(shown.chapters[0].title, "Whole chapter");
  }
}

TEST(CourseLayersTest, RawRowUnderThePassedRecordAndLaterLayersOnTop) {
  CourseLayers layers(json{{"id", "c1"},
                           {"title", "Course"},
                           {"raw", {{"id", "c1"}, {"title", "Raw"}, {"price", 250}}}});
  EXPECT_EQ(layers.shown().title, "Course");
  EXPECT_EQ(layers.shown().price, 250);
  layers.setEnrollment(Enrollment{std::nullopt, "2026-01-01T00:00:00.000Z"});
  layers.setRating(RatingSummary{4.5, 2});
  // A null in the details read counts as a value: it clears the price 250 of the raw row instead
  // of letting it show through.
  layers.setDetails(json{{"id", "c1"}, {"price", nullptr}});
  EXPECT_FALSE(layers.shown().price.has_value());
  EXPECT_EQ(layers.shown().rating, 4.5);
  EXPECT_EQ(layers.shown().reviewsCount, 2);
  ASSERT_TRUE(layers.shown().enrollment);
  EXPECT_EQ(layers.shown().enrollment->created_at, "2026-01-01T00:00:00.000Z");
}

TEST(CourseJsonTest, ACatalogueCourseSurvivesTheRouteState) {
  CourseRecord course;
  course.id = "c9";
  course.title = "Optics";
  course.price = 349;
  course.is_enrollment_closed = true;
  course.teacher.emplace().name = "Meera";
  Chapter chapter;
  chapter.id = "ch1";
  chapter.attachments.emplace_back().title = "Notes";
  course.chapters = {chapter};
  course.rating = 4.7;
  course.reviewsCount = 3;
  // The cast picks the Course view of the record; the two review figures are then added under the
  // keys that CourseLayers reads.
  json state = recordJson(static_cast<const Course&>(course));
  state["rating"] = course.rating;
  state["reviewsCount"] = course.reviewsCount;
  CourseLayers layers(state);
  const DetailsCourse& shown = layers.shown();
  EXPECT_EQ(shown.id, "c9");
  EXPECT_EQ(shown.price, 349);
  EXPECT_TRUE(shown.is_enrollment_closed);
  EXPECT_EQ(shown.teacher->name, "Meera");
  EXPECT_EQ(shown.chapters.at(0).attachments.at(0).title, "Notes");
  EXPECT_EQ(shown.rating, 4.7);
  EXPECT_EQ(shown.reviewsCount, 3);
}

TEST(CourseDetailsModelTest, PassedCourseIdNeedsARecordWithAnId) {
  struct Case {
    json state;
    std::optional<std::string> id;
  } cases[] = {
      {nullptr, std::nullopt},
      {json{{"course", nullptr}}, std::nullopt},
      {json{{"course", "c1"}}, std::nullopt},
      {json{{"course", {{"id", ""}}}}, std::nullopt},
      {json{{"course", {{"id", "c1"}}}}, "c1"},
      {json{{"course", {{"id", 42}}}}, "42"},
  };
  // An empty id counts as none, a bare string in place of a record is refused, and a numeric id
  // such as 42 comes back as the text "42".
  for (const auto& c : cases) EXPECT_EQ(passedCourseId(c.state), c.id) << c.state;
}

TEST(CourseDetailsModelTest, ProgressIsAWholePercentOfAllChapters) {
  // Without chapters the result is 0. Other shares round to the nearest whole: 1 of 3 is 33.3 and
  // gives 33, 2 of 3 is 66.7 and gives 67.
  EXPECT_EQ(progressPercent(0, 0), 0);
  EXPECT_EQ(progressPercent(1, 3), 33);
  EXPECT_EQ(progressPercent(2, 3), 67);
  EXPECT_EQ(progressPercent(3, 3), 100);
}

// The expired flag outranks the text handed in, which in turn outranks the course's length in
// days. A length of 0 means the same as none: lifetime access.
TEST(CourseDetailsModelTest, AccessLineOrder) {
  EXPECT_EQ(accessLine(true, true, "Expired", 30), "Access Expired");
  EXPECT_EQ(accessLine(true, false, "3 days left", 30), "3 days left");
  EXPECT_EQ(accessLine(false, false, "", 30), "30 days access");
  EXPECT_EQ(accessLine(false, false, "", 0), "Lifetime access");
  EXPECT_EQ(accessLine(false, false, "", std::nullopt), "Lifetime access");
}

// Each field is looked up by itself: instructors first, then teacher, then a default. At the end
// the name and bio come from instructors, while the picture, which it lacks, still comes from
// teacher.
TEST(CourseDetailsModelTest, InstructorFallsBackFieldByField) {
  Course course;
  EXPECT_EQ(instructorOf(course).name, "Instructor");
  EXPECT_EQ(instructorOf(course).bio, "Course Faculty / Specialist");
  EXPECT_NE(instructorOf(course).picture.find("name=Instructor&background=random"),
            std::string::npos);
  course.instructor_name = "Named";
  course.teacher.emplace();
  course.teacher->name = "Teacher";
  course.teacher->profile_image = "https://t/p.png";
  course.teacher->bio = "Teaches.";
  EXPECT_EQ(instructorOf(course).name, "Teacher");
  EXPECT_EQ(instructorOf(course).picture, "https://t/p.png");
  course.instructors.emplace();
  course.instructors->name = "Instructor Row";
  course.instructors->bio = "Bio.";
  EXPECT_EQ(instructorOf(course).name, "Instructor Row");
  EXPECT_EQ(instructorOf(course).picture, "https://t/p.png");
  EXPECT_EQ(instructorOf(course).bio, "Bio.");
}

}  // namespace
}  // namespace kestrova::catalog
