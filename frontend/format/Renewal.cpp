/*
 * Builds a support request that names a course by title and id, and passes it to the chat page as
 * router state once the user has confirmed.
 */
#include "frontend/format/Renewal.h"

namespace kestrova::format {

std::string renewalText(std::string_view courseId, std::string_view courseTitle) {
  std::string text = "I would like to renew my subscription for the course: \"";
  text.append(courseTitle).append("\" (ID: ").append(courseId);
  text.append("). Please assist me with the renewal process.");
  return text;
}

namespace {

nlohmann::json renewalChatState(std::string_view courseId, std::string_view courseTitle) {
  return {{"initialMessage", renewalText(courseId, courseTitle)},
          {"autoSend", true},
          {"forceNewTicket", true}};
}

}  // namespace

// The two strings are taken by value so that they live in the coroutine across the co_await; ui
// and router are references and must outlive it.
Task<void> requestRenewal(Ui& ui, Router& router, std::string courseId, std::string courseTitle) {
  const bool renew = co_await ui.confirm(std::string(kRenewalQuestion));
  if (renew) router.navigate("/chatdetail", renewalChatState(courseId, courseTitle));
}

}  // namespace kestrova::format
