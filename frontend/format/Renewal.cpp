#include "frontend/format/Renewal.h"

namespace kestrova::format {

std::string renewalText(std::string_view courseId, std::string_view courseTitle) {
  std::string text = "I would like to renew my subscription for the course: \"";
  text.append(courseTitle).append("\" (ID: ").append(courseId);
  text.append("). Please assist me with the renewal process.");
  return text;
}

}  // namespace kestrova::format
