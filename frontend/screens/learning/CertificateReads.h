#pragma once

#include <string>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/Records.h"
#include "frontend/certificate/Certificate.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Task.h"

namespace kestrova {

// The student's learning figures (get_student_analytics).
Task<Result<Analytics>> studentAnalytics(BackendClient& backend, std::string studentId);

// The student's one `certificates` row for a course; none or several is an error.
Task<Result<Certificate>> readCertificateRow(BackendClient& backend, std::string studentId,
                                             std::string courseId);

// The course's instructor (`name`, `signature_url`), as the course row embeds it.
Task<Result<Course>> readCourseInstructor(BackendClient& backend, std::string courseId);

// A certificate as the screens show and print it: "Instructor" stands in for
// a missing instructor name, the issue time becomes the local short date.
certificate::CertificateItem certificateItem(const Certificate& row, std::string courseId,
                                             std::string courseTitle, const Course* course);

}  // namespace kestrova
