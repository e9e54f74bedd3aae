/*
 * Builds the about page from fixed text and the operator's current settings, and hands it to
 * infoPage() for the surrounding frame. The settings are read again at each render. The only state
 * is logoFailed_, which the image's error handler sets and the next render reads to choose the
 * bundled logo.
 */
#include "frontend/screens/account/AboutScreen.h"

#include "frontend/backend/Settings.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/account/InfoPage.h"

namespace kestrova {

AboutScreen::AboutScreen(AppContext app) : app_(app) {}

Element AboutScreen::render() {
  const auto& s = Settings::current();
  // Nothing here sets the flag back, so after one failed load the bundled logo stays for as long
  // as this component lives.
  const std::string logo = logoFailed_() ? "/logo.png" : s.LogoUrl;
  auto text = div().cls("about-text");
  // Adjacent literals join into one string, so it is the comma, not the line end, that separates
  // paragraphs.
  for (const char* paragraph : {
           "Kestrova is a modern Learning Management System (LMS) built to make learning simple, "
           "accessible, and impactful.",
           "Our platform connects passionate educators with motivated learners through structured "
           "courses, interactive lessons, and seamless mobile access.",
           "Instructors can create and manage high-quality courses, while students can learn "
           "anytime, anywhere \u2014 directly from their Android device.",
           "We focus on delivering a smooth, distraction-free learning experience powered by "
           "reliable technology and continuous innovation.",
           "Welcome to Kestrova \u2014 where knowledge turns into opportunity.",
       }) {
    text.add(p().text(paragraph));
  }
  // Worked out once for both the link's address and its click handler. The handlers capture copies
  // of their addresses because they run after render() has returned.
  const auto phone = account::telephoneAddress(s.SupportPhone);
  // The logo's address doubles as its key, so switching to the bundled file makes a new image
  // element instead of altering the one that failed.
  return account::infoPage(
      app_, "About Kestrova LMS",
      el("article")
          .cls("info-card about")
          .add(img(logo)
                   .key(logo)
                   .cls("about-logo")
                   .attr("alt", "Kestrova LMS logo")
                   .attr("width", "96")
                   .attr("height", "96")
                   .on("error", [this](const Event&) { logoFailed_.set(true); }),
               h2().cls("info-heading").text("About Kestrova LMS"), std::move(text),
               p().cls("about-version").text("v" + std::string(account::kPlatformVersion)),
               div()
                   .cls("about-maker")
                   .add(div().cls("about-maker-label").text("Developed by"),
                        account::externalLink(s.MakerName, s.WebsiteUrl,
                                              [this, to = s.WebsiteUrl] { ui().openExternal(to); }),
                        div().text(s.ContactPerson),
                        account::externalLink(s.SupportPhone, phone,
                                              [this, phone] { ui().openExternal(phone); }))));
}

}  // namespace kestrova
