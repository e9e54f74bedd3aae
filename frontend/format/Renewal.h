#pragma once

#include <string>
#include <string_view>

#include "frontend/runtime/Router.h"
#include "frontend/runtime/Task.h"
#include "frontend/runtime/Ui.h"

namespace kestrova::format {

// The question asked before an expired enrolment is renewed.
inline constexpr std::string_view kRenewalQuestion =
    "Your access to this course has expired. Would you like to renew it?";

// The message that opens a renewal ticket with support.
std::string renewalText(std::string_view courseId, std::string_view courseTitle);

// Asks whether to renew an expired enrolment; on yes, opens the support chat
// on a new ticket that sends the renewal text at once.
Task<void> requestRenewal(Ui& ui, Router& router, std::string courseId, std::string courseTitle);

}  // namespace kestrova::format
