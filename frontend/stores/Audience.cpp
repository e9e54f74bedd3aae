/*
 * Decides whether a notification concerns a student through one shared test, which the two public
 * forms run with different lists of kinds that ignore enrollment.
 */
#include "frontend/stores/Audience.h"

#include <algorithm>
#include <initializer_list>

namespace kestrova {
namespace {

bool reaches(const Notification& notification, std::string_view studentId,
             const CourseIdSet& courses, std::initializer_list<std::string_view> unboundKinds) {
  // No user_id means everybody; an address to someone else rules the notification out before its
  // kind or course counts.
  if (notification.user_id && *notification.user_id != studentId) return false;
  if (!notification.course_id) return true;
  auto kind = notification.kind();
  if (std::find(unboundKinds.begin(), unboundKinds.end(), kind) != unboundKinds.end()) return true;
  return courses.contains(*notification.course_id);
}

}  // namespace

bool isForStudent(const Notification& notification, std::string_view studentId,
                  const CourseIdSet& courses) {
  return reaches(notification, studentId, courses, {"general", "offer", "system", "user"});
}

// A "system" notification bound to a course the student lacks passes isForStudent but not this
// form.
bool isForStudentLive(const Notification& notification, std::string_view studentId,
                      const CourseIdSet& courses) {
  return reaches(notification, studentId, courses, {"general", "offer"});
}

}  // namespace kestrova
