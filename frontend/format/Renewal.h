#pragma once

#include <string>
#include <string_view>

namespace kestrova::format {

// The question asked before an expired enrolment is renewed.
inline constexpr std::string_view kRenewalQuestion =
    "Your access to this course has expired. Would you like to renew it?";

// The message that opens a renewal ticket with support.
std::string renewalText(std::string_view courseId, std::string_view courseTitle);

}  // namespace kestrova::format
