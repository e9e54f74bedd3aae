/*
 * Checks the renewal request from its message text to the ticket page it opens. The second test
 * runs the whole flow on a real loop, with a scripted page answering the confirmation, and then
 * reads the router to see whether the flow navigated.
 */
#include "frontend/format/Renewal.h"

#include <gtest/gtest.h>

#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Scope.h"

namespace kestrova::format {
namespace {

TEST(Renewal, NamesTheCourseByTitleAndId) {
  EXPECT_EQ(renewalText("c-42", "Basic Algebra"),
            "I would like to renew my subscription for the course: \"Basic Algebra\" (ID: c-42). "
            "Please assist me with the renewal process.");
}

// The page side of the confirmation box: records the question and answers it.
struct AnsweringPage {
  Ui& ui;
  bool answer;
  std::vector<std::string> questions;
  void operator()(const std::string& text) {
    const auto message = nlohmann::json::parse(text);
    if (message["fn"] != "confirm") return;
    questions.push_back(message["args"]["text"]);
    // The answer is posted to the loop, so it arrives after the send has returned, while the flow
    // is waiting. The id is copied because the parsed message is gone by then.
    Loop::current().post([this, id = message["id"].get<std::uint64_t>()] { ui.reply(id, answer); });
  }
};

TEST(Renewal, OpensANewTicketOnlyWhenTheStudentAgrees) {
  for (const bool agree : {false, true}) {
    Loop loop;
    Ui ui;
    Router router(ui);
    AnsweringPage page{ui, agree, {}};
    ui.attach([&page](const std::string& text) { page(text); });

    blockOn(requestRenewal(ui, router, "c-42", "Basic Algebra"));

    EXPECT_EQ(page.questions, std::vector<std::string>{std::string(kRenewalQuestion)});
    if (!agree) {
      // Refusing must leave the router with just its starting entry.
      EXPECT_EQ(router.size(), 1u);
      continue;
    }
    EXPECT_EQ(router.current().path, "/chatdetail");
    EXPECT_EQ(router.current().state,
              (nlohmann::json{{"initialMessage", renewalText("c-42", "Basic Algebra")},
                              {"autoSend", true},
                              {"forceNewTicket", true}}));
  }
}

}  // namespace
}  // namespace kestrova::format
