/*
 * Packs courses into JSON for navigation. Both builders serialize the Course base and then add the
 * values kept beside it, and openCourseDetails puts the result under "course" in the state it
 * hands to the router.
 */
#include "frontend/widgets/CourseRoute.h"

#include "frontend/backend/RecordJson.h"
#include "frontend/runtime/Router.h"

namespace kestrova {

nlohmann::json courseJson(const CourseRecord& course) {
  auto json = recordJson(static_cast<const Course&>(course));
  json["rating"] = course.rating;
  json["reviewsCount"] = course.reviewsCount;
  return json;
}

nlohmann::json enrolledCourseJson(const EnrolledCourse& course) {
  auto json = recordJson(static_cast<const Course&>(course));
  // Of the enrolment, just these two dates travel; a screen that needs another field has to have
  // it added here.
  json["enrollment"] = {{"expiry_date", recordJson(course.enrollment.expiry_date)},
                        {"created_at", recordJson(course.enrollment.created_at)}};
  json["rating"] = course.rating;
  json["reviewsCount"] = course.reviewsCount;
  return json;
}

void openCourseDetails(Router& router, const CourseRecord& course) {
  nlohmann::json state;
  state["course"] = courseJson(course);
  router.navigate("/coursedetails", std::move(state));
}

}  // namespace kestrova
