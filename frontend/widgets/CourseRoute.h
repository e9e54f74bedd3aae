#pragma once

#include <nlohmann/json.hpp>

#include "frontend/stores/CourseStore.h"

namespace kestrova {

class Router;

// A published course as navigation state carries it: the row with its
// teacher and chapters, plus `rating` and `reviewsCount`.
nlohmann::json courseJson(const CourseRecord& course);

// A course of the student's as navigation state carries it: the row, its
// `enrollment`, `rating` and `reviewsCount`.
nlohmann::json enrolledCourseJson(const EnrolledCourse& course);

// Opens the course details screen on `course`.
void openCourseDetails(Router& router, const CourseRecord& course);

}  // namespace kestrova
