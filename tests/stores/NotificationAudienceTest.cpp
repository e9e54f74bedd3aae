/*
 * Checks the two rules that decide whether a notification concerns a student: one for counting it,
 * and a stricter one for showing it live. Both take the notification, the student's id and the set
 * of their courses, so each case is a plain row with no store or backend.
 */
#include <gtest/gtest.h>

#include "frontend/stores/Audience.h"

namespace kestrova {
namespace {

// The id is fixed because the rules depend only on student, course and type.
Notification row(Text userId, Text courseId, Text type) {
  Notification n;
  n.id = "n1";
  n.user_id = std::move(userId);
  n.course_id = std::move(courseId);
  n.type = std::move(type);
  return n;
}

// The order of the questions shows in the rows. Another student's id rules a row out even for my
// course. A row without a course, or with one of mine, then passes. For other courses the type
// decides: general, offer, system and user still count, but the last two are not shown live.
TEST(AudienceTest, DecidesWhoSeesANotification) {
  const CourseIdSet myCourses{"c-mine"};
  const auto none = std::nullopt;
  struct Case {
    const char* what;
    Notification notification;
    bool full;
    bool live;
  } cases[] = {
      {"to everybody", row(none, none, "general"), true, true},
      {"without a kind", row(none, none, none), true, true},
      {"to me", row("me", none, "user"), true, true},
      {"to another student", row("you", none, "general"), false, false},
      {"to another student about my course", row("you", "c-mine", "course_update"), false, false},
      {"update of my course", row(none, "c-mine", "course_update"), true, true},
      {"update of another course", row(none, "c-other", "course_update"), false, false},
      {"live class of another course", row(none, "c-other", "live_class"), false, false},
      {"general bound to another course", row(none, "c-other", "general"), true, true},
      {"offer bound to another course", row(none, "c-other", "offer"), true, true},
      {"kindless bound to another course counts as general", row(none, "c-other", none), true,
       true},
      {"system bound to another course: counted, never popped up", row(none, "c-other", "system"),
       true, false},
      {"personal bound to another course: counted, never popped up", row("me", "c-other", "user"),
       true, false},
      {"system bound to my course", row(none, "c-mine", "system"), true, true},
      {"support reply bound to another course", row(none, "c-other", "chat_reply"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isForStudent(c.notification, "me", myCourses), c.full) << c.what;
    EXPECT_EQ(isForStudentLive(c.notification, "me", myCourses), c.live) << c.what;
  }
}

TEST(AudienceTest, StudentWithoutCoursesSeesOnlyUnboundAndOpenKinds) {
  // With an empty set each course is foreign, so only the type can let a bound row through.
  const CourseIdSet none;
  EXPECT_TRUE(isForStudent(row(std::nullopt, std::nullopt, "course_update"), "me", none));
  EXPECT_FALSE(isForStudent(row(std::nullopt, "c1", "course_update"), "me", none));
  EXPECT_TRUE(isForStudent(row(std::nullopt, "c1", "system"), "me", none));
}

}  // namespace
}  // namespace kestrova
