/*
 * Draws a list of questions of which at most one is open. render() builds the entries afresh and
 * tells each whether its index equals open_, and a click handled in entry() changes open_, so that
 * one optional index is the entire state. The other texts on the page are fixed, apart from the
 * support address taken from the settings.
 */
#include "frontend/screens/account/FaqScreen.h"

#include <array>
#include <string>

#include "frontend/backend/Settings.h"
#include "frontend/screens/account/InfoPage.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

struct Question {
  const char* question;
  // An owned string, unlike the question, because one answer is put together at run time.
  std::string answer;
};

// Built at each call so the support address follows the current settings. The array size must
// match the list: an extra entry fails to compile, while a missing one would leave a last element
// with a null question.
std::array<Question, 6> questions() {
  return {{
      {"How do I reset my password?",
       "You can reset your password by going to the login screen and clicking on \"Forgot "
       "Password\". Follow the instructions sent to your email."},
      {"How do I access my courses?",
       "Once logged in, your purchased courses will appear in the \"My Learning\" tab on the "
       "dashboard or under \"My Purchases\" in your profile."},
      {"Can I download videos for offline viewing?",
       "Currently, offline viewing is supported for specific Kestrova LMS courses. Look for the "
       "download icon next to the video player."},
      {"How do I contact support?",
       "You can contact support via the \"Chat Support\" option in your profile or email us at " +
           Settings::current().SupportEmail + "."},
      {"What payment methods do you accept?",
       "We accept credit/debit cards, UPI, and net banking. All payments are processed securely."},
      {"Can I get a refund?",
       "Refunds are available within 7 days of purchase if you have not watched more than 20% of "
       "the course content. Please contact support for assistance."},
  }};
}

}  // namespace

FaqScreen::FaqScreen(AppContext app) : app_(app) {}

Element FaqScreen::render() {
  auto open = open_();
  auto list = div().cls("faq-list");
  const auto entries = questions();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An empty open_ equals no index, so all entries are then drawn closed. The position serves as
    // key, element id and open marker alike, which is enough because the order is fixed.
    list.add(entry(i, entries[i].question, entries[i].answer, open == i));
  }
  return account::infoPage(
      app_, "FAQ",
      div().add(div()
                    .cls("info-intro")
                    .add(div().cls("info-badge").add(icon(Icon::CircleHelp, 30)),
                         h2().cls("info-heading").text("Frequently Asked Questions"),
                         p().cls("info-lead")
                             .text("Find answers to common questions about our platform.")),
                std::move(list)));
}

Element FaqScreen::entry(std::size_t index, const char* question, const std::string& answer,
                         bool open) {
  // Links the button's aria-controls to the answer it opens, so it must be unique on the page; the
  // third entry gets "faq-answer-2".
  const std::string answerId = "faq-answer-" + std::to_string(index);
  // The answer stays in the page while closed so it can slide shut; the
  // row's height animates through the grid track, not a fixed pixel size.
  return div()
      .key(std::to_string(index))
      .cls("faq-entry")
      .cls("open", open)
      .add(button()
               .cls("faq-question")
               .attr("aria-expanded", open ? "true" : "false")
               .attr("aria-controls", answerId)
               .onClick([this, index] {
                 // Compares with the state at the time of the click, not the one the row was drawn
                 // with. With entry 2 open, clicking 2 empties the state and closes it, while
                 // clicking 4 stores 4, which opens that entry and closes 2 in one step.
                 open_.set(open_.peek() == index ? std::nullopt : std::optional(index));
               })
               .add(span().text(question), icon(open ? Icon::ChevronUp : Icon::ChevronDown, 20)),
           div()
               .cls("faq-answer")
               .attr("id", answerId)
               .attr("aria-hidden", open ? "false" : "true")
               .add(div().cls("faq-answer-inner").add(p().text(answer))));
}

}  // namespace kestrova
