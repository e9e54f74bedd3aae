/*
 * Builds the help page from the current Settings: a card of contact rows, the office address and
 * the office hours. render assembles the page inside account::infoPage and takes the first card
 * from contactCard. Each contact row pairs a text for people with an action for the click; chat
 * stays inside the program through the router, while mail, telephone and website go through
 * openOutside to the Ui.
 */
#include "frontend/screens/account/HelpScreen.h"

#include <functional>
#include <string>

#include "frontend/backend/Settings.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/InfoPage.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

// Everything one contact row needs. The row is passed by value so that contactRow can move its
// text and its action into the elements.
struct ContactRow {
  Icon icon;
  const char* tone;  // a colour class of the round icon
  const char* name;
  std::string line;
  std::function<void()> action;
};

Element contactRow(ContactRow row) {
  return button()
      .cls("help-row")
      .onClick(std::move(row.action))
      .add(span().cls("help-icon").cls(row.tone).add(icon(row.icon, 20)),
           span()
               .cls("help-row-text")
               .add(span().cls("help-row-name").text(row.name),
                    span().cls("help-row-line").text(std::move(row.line))),
           icon(Icon::ChevronRight, 18));
}

std::string withoutScheme(const std::string& url) {
  auto start = url.find("://");
  std::string rest = start == std::string::npos ? url : url.substr(start + 3);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  return rest;
}

// Splits at each line feed and keeps empty lines: "A\nB" gives two entries, "A\n" gives "A" and an
// empty one, and empty text gives one empty entry.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find('\n', start);
    // On the last line end is npos, so the count is far too large and substr cuts it at the end of
    // the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace

HelpScreen::HelpScreen(AppContext app) : app_(app) {}

void HelpScreen::openOutside(const std::string& address) {
  ui().openExternal(address);
}

Element HelpScreen::contactCard() {
  const auto& s = Settings::current();
  // A copy, because the trailing slashes are dropped before "/products/" is appended; otherwise
  // the joined address would have a double slash.
  auto website = s.WebsiteUrl;
  while (!website.empty() && website.back() == '/') website.pop_back();
  auto rows = div().cls("help-rows");
  // Live chat is a support ticket: the tickets screen is where a student
  // starts one ("New Chat") and finds earlier conversations.
  rows.add(contactRow({Icon::MessageCircle, "tone-blue", "Live Chat", "Chat with our support team",
                       [this] { router().navigate("/supporttickets"); }}));
  rows.add(contactRow({Icon::Mail, "tone-green", "Email Support", s.SupportEmail,
                       [this, to = "mailto:" + s.SupportEmail] { openOutside(to); }}));
  // The row shows the number as it is written in the settings, while the click uses the reduced
  // tel: form.
  rows.add(
      contactRow({Icon::Phone, "tone-red", "Phone Support", s.SupportPhone,
                  [this, to = account::telephoneAddress(s.SupportPhone)] { openOutside(to); }}));
  rows.add(contactRow({Icon::Globe, "tone-fuchsia", "Website", withoutScheme(s.WebsiteUrl),
                       [this, to = website + "/products/"] { openOutside(to); }}));
  return el("section")
      .cls("info-card")
      .add(h2().cls("info-card-title").text("Contact Kestrova LMS"),
           p().cls("info-card-lead")
               .text("We're here to help! Reach out to us via any of the channels below."),
           std::move(rows));
}

Element HelpScreen::render() {
  auto address = div().cls("help-address");
  // One div per line, since plain line feeds in page text would collapse into spaces.
  for (auto& line : lines(Settings::current().OfficeAddress)) {
    address.add(div().text(std::move(line)));
  }
  return account::infoPage(
      app_, "Kestrova LMS Help & Support",
      div()
          .cls("info-stack")
          .add(contactCard(),
               el("section")
                   .cls("info-card")
                   .add(h2().cls("info-card-title").text("Office Address"),
                        div()
                            .cls("help-place")
                            .add(span().cls("help-icon tone-blue").add(icon(Icon::MapPin, 20)),
                                 std::move(address))),
               el("section")
                   .cls("info-card")
                   .add(h2().cls("info-card-title").text("Office Hours"),
                        div()
                            .cls("help-place")
                            .add(span().cls("help-icon tone-violet").add(icon(Icon::Clock, 20)),
                                 div().add(div().text("Monday - Friday: 10:00 AM - 6:00 PM"),
                                           div().text("Saturday & Sunday: Closed"))))));
}

}  // namespace kestrova
