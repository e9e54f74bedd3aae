/*
 * Maps a notification row to a route path and the JSON state that route receives, using the course
 * store for lookups. The card resolver may answer with nothing, while the pop-up resolver ends in
 * some destination for any row. They also test in a different order: a chat reply carrying both a
 * chat id and a course id leads to the ticket from a card, but to the course from the pop-up.
 */
#include "frontend/screens/support/NotificationTargets.h"

#include "frontend/stores/CourseStore.h"

namespace kestrova {
namespace {

using nlohmann::json;

// The result points into the list passed in, so use it before that list can change; an unknown id
// gives null.
template <class Courses>
const Course* findCourse(const Courses& list, const std::string& id) {
  for (const auto& course : list) {
    if (course.id == id) return &course;
  }
  return nullptr;
}

// The course record handed to the course details screen, which loads the
// course again by its id.
json courseRecord(const Course& course) {
  return json{{"id", course.id}, {"title", course.title.value_or("Course")}};
}

// Does not look at course_id, which chapter() dereferences, so callers must have tested it first.
bool opensChapter(const Notification& n) {
  auto kind = n.kind();
  return (kind == "course_update" || kind == "live_class") && n.chapter_id.has_value();
}

Destination chapter(const Notification& n, const std::string& courseTitle) {
  return {
      "/chapterplayer",
      json{{"chapterId", *n.chapter_id}, {"courseId", *n.course_id}, {"courseTitle", courseTitle}}};
}

}  // namespace

CourseIdSet enrolledCourseIds(const CourseStore& courses) {
  CourseIdSet ids;
  for (const auto& course : courses.myCourses.peek()) ids.insert(course.id);
  return ids;
}

std::optional<Destination> screenDestination(const Notification& n, const CourseStore& courses) {
  const Course* own = n.course_id ? findCourse(courses.myCourses.peek(), *n.course_id) : nullptr;
  if (n.kind() == "offer" && n.offer_id) {
    if (!n.course_id) return std::nullopt;
    return Destination{"/coursedetails",
                       json{{"course", own ? courseRecord(*own) : json{{"id", *n.course_id}}}}};
  }
  if (n.kind() == "chat_reply" && n.chat_id) {
    return Destination{"/supporttickets", json{{"chatId", *n.chat_id}}};
  }
  if (!n.course_id) return std::nullopt;
  std::string title = own && own->title ? *own->title : "Course";
  if (opensChapter(n)) return chapter(n, title);
  return Destination{
      "/coursedetails",
      json{{"course", own ? courseRecord(*own) : json{{"id", *n.course_id}, {"title", "Course"}}}}};
}

Destination popupDestination(const Notification& n, const CourseStore& courses) {
  if (n.course_id) {
    const Course* course = findCourse(courses.myCourses.peek(), *n.course_id);
    if (!course) course = findCourse(courses.courses.peek(), *n.course_id);
    if (!course) {
      return {"/coursedetails",
              json{{"course",
                    {{"id", *n.course_id}, {"title", "Course"}, {"raw", {{"id", *n.course_id}}}}}}};
    }
    if (opensChapter(n)) return chapter(n, course->title.value_or(""));
    return {"/coursedetails", json{{"course", courseRecord(*course)}}};
  }
  if (n.kind() == "chat_reply") {
    // Without a chat id the tickets screen still opens, with a null state that its route watch
    // ignores because it is not an object.
    return {"/supporttickets", n.chat_id ? json{{"chatId", *n.chat_id}} : json(nullptr)};
  }
  if (n.offer_id) return {"/coupons", nullptr};
  return {"/notifications", nullptr};
}

}  // namespace kestrova
