#include "frontend/stores/Audience.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace kestrova {
namespace {

std::optional<std::string_view> textMember(const nlohmann::json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get_ref<const std::string&>();
}

bool reaches(const nlohmann::json& notification, std::string_view studentId,
             const CourseIdSet& courses, std::initializer_list<std::string_view> unboundTypes) {
  auto userId = textMember(notification, "user_id");
  if (userId && *userId != studentId) return false;

  auto courseId = textMember(notification, "course_id");
  if (!courseId) return true;
  // A row without a kind is a general announcement.
  auto type = textMember(notification, "type").value_or("general");
  if (std::find(unboundTypes.begin(), unboundTypes.end(), type) != unboundTypes.end()) return true;
  return courses.contains(*courseId);
}

}  // namespace

bool isForStudent(const nlohmann::json& notification, std::string_view studentId,
                  const CourseIdSet& courses) {
  return reaches(notification, studentId, courses, {"general", "offer", "system", "user"});
}

bool isForStudentLive(const nlohmann::json& notification, std::string_view studentId,
                      const CourseIdSet& courses) {
  return reaches(notification, studentId, courses, {"general", "offer"});
}

}  // namespace kestrova
