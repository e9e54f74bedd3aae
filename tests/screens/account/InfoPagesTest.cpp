/*
 * Runs the information pages inside the real Root and checks their wording, the routes they lead
 * to and the addresses they hand to "open" calls. The tests build the app over a FrameWorld, move
 * the router to the page and settle before looking at anything. Clicks then either change the
 * router's path or are recorded by the harness, and opened reads those recordings back. Expected
 * contact details come mostly from Settings, so they follow the configuration, while the legal
 * wording is largely spelled out here.
 */
#include <gtest/gtest.h>

#include "frontend/app/Root.h"
#include "frontend/backend/Settings.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/account/LegalScreen.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova {
namespace {

using testing::DomNode;
using testing::FrameWorld;
using testing::Harness;

class InfoPages : public ::testing::Test {
 protected:
  std::unique_ptr<Harness> start(const std::string& path) { return open(world, path, true); }
  // The session goes into the world before Root is built from it, so the app already starts as
  // signed in or signed out. The first route matches that state, and only then does the router
  // move to the page under test.
  static std::unique_ptr<Harness> open(FrameWorld& w, const std::string& path, bool signedIn) {
    if (signedIn) w.storeSession("u1", "ana@example.com");
    auto h = std::make_unique<Harness>(std::make_unique<Root>(w.app()),
                                       signedIn ? "/dashboard" : "/login");
    h->router().navigate(path);
    h->settle();
    return h;
  }
  // Returns the addresses in the order they were recorded. Callers compare the whole list, so an
  // extra or missing "open" call fails the test as well as a wrong address.
  static std::vector<std::string> opened(Harness& h) {
    std::vector<std::string> urls;
    for (const auto& call : h.callsNamed("open")) urls.push_back(call["args"]["url"]);
    return urls;
  }
  // Gives one flag per question, true while its answer is open. The class must equal
  // "faq-question" exactly, and each match must carry aria-expanded because the attribute is read
  // without a null check.
  static std::vector<bool> expanded(Harness& h) {
    std::vector<bool> out;
    for (auto* q : h.findAll([](const DomNode& n) {
           auto* cls = n.attr("class");
           return cls && *cls == "faq-question";
         })) {
      out.push_back(*q->attr("aria-expanded") == "true");
    }
    return out;
  }

  FrameWorld world;
};

TEST_F(InfoPages, FaqKeepsAtMostOneAnswerOpen) {
  auto h = start("/faq");
  EXPECT_NE(h->findByText("Frequently Asked Questions"), nullptr);
  using V = std::vector<bool>;
  // This also fixes the number of questions at six, since vectors of different lengths never
  // compare equal.
  EXPECT_EQ(expanded(*h), V(6, false));
  // The steps build on each other in one page. Opening the refund question closes the password
  // one, clicking it again closes it too, and the support question then opens from an all-closed
  // list.
  struct Step {
    const char* question;
    V after;
  } steps[] = {
      {"How do I reset my password?", {true, false, false, false, false, false}},
      {"Can I get a refund?", {false, false, false, false, false, true}},
      {"Can I get a refund?", V(6, false)},
      {"How do I contact support?", {false, false, false, true, false, false}},
  };
  for (const auto& step : steps) {
    h->click(h->getByText(step.question));
    EXPECT_EQ(expanded(*h), step.after) << step.question;
  }
  EXPECT_NE(h->findByText("You can contact support via the \"Chat Support\" option in your profile "
                          "or email us at " +
                          Settings::current().SupportEmail + "."),
            nullptr);
}

TEST_F(InfoPages, LegalTextsKeepTheirLinesExactly) {
  // The text is compared as one string, so line breaks and blank lines count. The fourth terms
  // section is taken from termsOfService() itself, index 3 counting from zero, so for that section
  // only its place is checked and not its wording.
  struct Case {
    const char* path;
    const char* title;
    const char* heading;
    std::string text;
  } cases[] = {
      {"/privacypolicy", "Privacy Policy", "Kestrova LMS Privacy Policy",
       "Last updated: 20-02-2026\n\n"
       "1. Introduction\nWelcome to Kestrova LMS. We respect your privacy and are committed to "
       "protecting your personal data.\n\n"
       "2. Data We Collect\nWe collect information you provide directly to us, such as when you "
       "create an account, update your profile, or contact us. This includes your name, email "
       "address, and profile picture.\n\n"
       "3. How We Use Your Data\nWe use your data to provide and improve our services, "
       "communicate with you, and ensure the security of our platform.\n\n"
       "4. Data Sharing\nWe do not share your personal data with third parties except as "
       "described in this policy or with your consent.\n\n"
       "5. Contact Us\nIf you have any questions about this Privacy Policy, please contact us."},
      {"/termsofservice", "Terms of Service", "Kestrova LMS Terms of Service",
       "Last updated: 20-02-2026\n\n"
       "1. Acceptance of Terms\nBy accessing or using our service, you agree to be bound by these "
       "Terms of Service.\n\n"
       "2. Use of Service\nYou agree to use the service only for lawful purposes and in "
       "accordance with these Terms.\n\n"
       "3. User Accounts\nYou are responsible for maintaining the confidentiality of your account "
       "and password.\n\n"
       "4. Intellectual Property\n" +
           termsOfService().sections[3].second +
           "\n\n"
           "5. Termination\nWe may terminate or suspend your account immediately, without prior "
           "notice or liability, for any reason.\n\n"
           "6. Changes to Terms\nWe reserve the right to modify or replace these Terms at any "
           "time."},
  };
  // Both pages are opened in both states, four combinations in all, because they must be readable
  // without signing in. A fresh world per combination keeps a stored session from leaking into the
  // signed-out passes.
  for (bool signedIn : {true, false}) {
    for (const auto& c : cases) {
      FrameWorld fresh;
      auto h = open(fresh, c.path, signedIn);
      EXPECT_NE(h->findByText(c.title), nullptr) << c.path;
      EXPECT_NE(h->findByText(c.heading), nullptr) << c.path;
      auto* block = h->findByAttr("class", "legal-text");
      ASSERT_NE(block, nullptr) << c.path;
      EXPECT_EQ(block->textContent(), c.text)
          << c.path << (signedIn ? " signed in" : " signed out");
      h->click(h->getByRole("button", "Back"));
    }
  }
}

TEST_F(InfoPages, AboutShowsThePlatformVersionAndOpensTheMakersLinksOutside) {
  const auto& s = Settings::current();
  auto h = start("/aboutus");
  EXPECT_NE(h->findByText("About Kestrova LMS"), nullptr);
  EXPECT_NE(h->findByText("v7.5.0"), nullptr);
  EXPECT_NE(h->findByText(s.ContactPerson), nullptr);
  h->click(h->getByRole("link", s.MakerName));
  h->click(h->getByRole("link", s.SupportPhone));
  // The expected telephone address is written out here although the link was found by its label
  // from Settings, so the address is checked separately from the label.
  EXPECT_EQ(opened(*h), (std::vector<std::string>{s.WebsiteUrl, "tel:+918000000000"}));
  EXPECT_EQ(h->router().current().path, "/aboutus");
  EXPECT_TRUE(
      h->getByRole("link", s.MakerName).listening.at("click"));  // the page never follows it

  // The operator's logo is out of reach here: the bundled one stands in.
  auto& logo = h->getByRole("img", "Kestrova LMS logo");
  EXPECT_EQ(*logo.attr("src"), s.LogoUrl);
  h->fire(logo, "error");
  // The picture is looked up again after the error event, so the check does not depend on the
  // earlier node still being the one drawn.
  EXPECT_EQ(*h->getByRole("img", "Kestrova LMS logo").attr("src"), "/logo.png");
}

TEST_F(InfoPages, HelpRowsReachSupportEveryWay) {
  const auto& s = Settings::current();
  auto h = start("/help");
  EXPECT_NE(h->findByText("Kestrova LMS Help & Support"), nullptr);
  EXPECT_NE(h->findByText("Monday - Friday: 10:00 AM - 6:00 PM"), nullptr);
  EXPECT_NE(h->findByText("Saturday & Sunday: Closed"), nullptr);
  h->click(h->getByText("Email Support"));
  h->click(h->getByText("Phone Support"));
  h->click(h->getByText("Website"));
  // The list follows the order of the three clicks. The website row leads to the products page,
  // unlike the maker's link on the about page, which opens the bare site address.
  EXPECT_EQ(opened(*h), (std::vector<std::string>{"mailto:" + s.SupportEmail, "tel:+918000000000",
                                                  s.WebsiteUrl + "/products/"}));
  EXPECT_NE(h->findByText("kestrova.app"), nullptr);
  h->click(h->getByText("Live Chat"));
  EXPECT_EQ(h->router().current().path, "/supporttickets");
}

}  // namespace
}  // namespace kestrova
