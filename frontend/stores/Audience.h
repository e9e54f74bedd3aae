#pragma once

#include <set>
#include <string>
#include <string_view>

#include "frontend/backend/Records.h"

namespace kestrova {

// The identifiers of the courses a student is enrolled in.
using CourseIdSet = std::set<std::string, std::less<>>;

// Whether a notification is meant for the student: addressed to everybody or
// to them, and either not bound to a course, of a kind that reaches everybody
// it addresses, or bound to one of their courses. Lists and the unread count
// use this form.
bool isForStudent(const Notification& notification, std::string_view studentId,
                  const CourseIdSet& courses);

// The narrower form for notifications that arrive while a screen is open: a
// course-bound notification pops up outside its course only when it is a
// general announcement or an offer.
bool isForStudentLive(const Notification& notification, std::string_view studentId,
                      const CourseIdSet& courses);

}  // namespace kestrova
