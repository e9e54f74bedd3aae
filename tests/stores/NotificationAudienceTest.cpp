#include <gtest/gtest.h>

#include "frontend/stores/Audience.h"

namespace kestrova {
namespace {

using nlohmann::json;

struct AudienceCase {
  const char* what;
  json notification;
  bool full;
  bool live;
};

TEST(AudienceTest, DecidesWhoSeesANotification) {
  const CourseIdSet myCourses{"c-mine"};
  const AudienceCase cases[] = {
      {"to everybody",
       {{"user_id", nullptr}, {"course_id", nullptr}, {"type", "general"}},
       true,
       true},
      {"columns missing altogether", json::object(), true, true},
      {"to me", {{"user_id", "me"}, {"type", "user"}}, true, true},
      {"to another student", {{"user_id", "you"}, {"type", "general"}}, false, false},
      {"to another student about my course",
       {{"user_id", "you"}, {"course_id", "c-mine"}, {"type", "course_update"}},
       false,
       false},
      {"update of my course", {{"course_id", "c-mine"}, {"type", "course_update"}}, true, true},
      {"update of another course",
       {{"course_id", "c-other"}, {"type", "course_update"}},
       false,
       false},
      {"live class of another course",
       {{"course_id", "c-other"}, {"type", "live_class"}},
       false,
       false},
      {"general bound to another course",
       {{"course_id", "c-other"}, {"type", "general"}},
       true,
       true},
      {"offer bound to another course", {{"course_id", "c-other"}, {"type", "offer"}}, true, true},
      {"untyped bound to another course counts as general",
       {{"course_id", "c-other"}, {"type", nullptr}},
       true,
       true},
      {"system bound to another course: listed, never popped up",
       {{"course_id", "c-other"}, {"type", "system"}},
       true,
       false},
      {"personal bound to another course: listed, never popped up",
       {{"user_id", "me"}, {"course_id", "c-other"}, {"type", "user"}},
       true,
       false},
      {"system bound to my course", {{"course_id", "c-mine"}, {"type", "system"}}, true, true},
      {"support reply bound to another course",
       {{"course_id", "c-other"}, {"type", "chat_reply"}},
       false,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isForStudent(c.notification, "me", myCourses), c.full) << c.what;
    EXPECT_EQ(isForStudentLive(c.notification, "me", myCourses), c.live) << c.what;
  }
}

TEST(AudienceTest, StudentWithoutCoursesSeesOnlyUnboundAndOpenKinds) {
  const CourseIdSet none;
  EXPECT_TRUE(isForStudent({{"type", "course_update"}}, "me", none));
  EXPECT_FALSE(isForStudent({{"course_id", "c1"}, {"type", "course_update"}}, "me", none));
  EXPECT_TRUE(isForStudent({{"course_id", "c1"}, {"type", "system"}}, "me", none));
}

}  // namespace
}  // namespace kestrova
