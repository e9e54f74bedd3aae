/*
 * Reads the learning figures, certificate rows and course instructors from the backend, and joins
 * a row and a course into one item to show. The three reads hand failures back as results and
 * leave it to the caller to report them. certificateItem reads nothing itself, so its row must be
 * fetched beforehand; the course may be null.
 */
#include "frontend/screens/learning/CertificateReads.h"

#include "frontend/format/LocalDate.h"

namespace kestrova {

namespace {

Query analyticsCall(BackendClient& backend, const std::string& studentId) {
  return backend.rpc("get_student_analytics", Json{{"student_id", studentId}});
}

}  // namespace

Task<Result<Analytics>> studentAnalytics(BackendClient& backend, std::string studentId) {
  co_return co_await analyticsCall(backend, studentId).as<Analytics>();
}

Task<Result<Certificate>> readCertificateRow(BackendClient& backend, std::string studentId,
                                             std::string courseId) {
  co_return co_await backend.from("certificates")
      .select("*")
      .eq("user_id", studentId)
      .eq("course_id", courseId)
      .single()
      .as<Certificate>();
}

Task<Result<Course>> readCourseInstructor(BackendClient& backend, std::string courseId) {
  co_return co_await backend.from("courses")
      .select("instructor_id, instructors(name, signature_url)")
      .eq("id", courseId)
      .single()
      .as<Course>();
}

certificate::CertificateItem certificateItem(const Certificate& row, std::string courseId,
                                             std::string courseTitle, const Course* course) {
  const Instructor* instructor = course && course->instructors ? &*course->instructors : nullptr;
  std::string issueDate;
  if (row.issued_at) {
    // A missing or unreadable time leaves the date empty rather than losing the certificate.
    if (auto issued = format::parseInstant(*row.issued_at))
      issueDate = format::shortLocalDate(*issued);
  }
  return {.id = row.id,
          .courseId = std::move(courseId),
          .courseTitle = std::move(courseTitle),
          .issueDate = issueDate,
          .certificateNumber = row.certificate_number.value_or(""),
          .instructorName = instructor && instructor->name && !instructor->name->empty()
                                ? *instructor->name
                                : "Instructor",
          .signatureUrl = instructor ? instructor->signature_url.value_or("") : ""};
}

}  // namespace kestrova
