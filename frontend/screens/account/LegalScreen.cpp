/*
 * Holds the wording of the privacy policy and the terms of service, and the screen that shows
 * either of them. Each text is built once and handed out by reference; the screen keeps only a
 * pointer to the one it shows, which update can exchange. The same section list feeds both the
 * plain string from text() and the elements made by render.
 */
#include "frontend/screens/account/LegalScreen.h"

#include "frontend/screens/account/InfoPage.h"

namespace kestrova {

// The static local is built on the first call and lives until the program ends, so a pointer to it
// stays valid for a LegalScreen.
const LegalDocument& privacyPolicy() {
  static const LegalDocument document{
      "Privacy Policy",
      "Kestrova LMS Privacy Policy",
      "Last updated: 20-02-2026",
      {{"1. Introduction",
        "Welcome to Kestrova LMS. We respect your privacy and are committed to protecting your "
        "personal data."},
       {"2. Data We Collect",
        "We collect information you provide directly to us, such as when you create an account, "
        "update your profile, or contact us. This includes your name, email address, and profile "
        "picture."},
       {"3. How We Use Your Data",
        "We use your data to provide and improve our services, communicate with you, and ensure "
        "the security of our platform."},
       {"4. Data Sharing",
        "We do not share your personal data with third parties except as described in this policy "
        "or with your consent."},
       {"5. Contact Us",
        "If you have any questions about this Privacy Policy, please contact us."}}};
  return document;
}

const LegalDocument& termsOfService() {
  static const LegalDocument document{
      "Terms of Service",
      "Kestrova LMS Terms of Service",
      "Last updated: 20-02-2026",
      {{"1. Acceptance of Terms",
        "By accessing or using our service, you agree to be bound by these Terms of Service."},
       {"2. Use of Service",
        "You agree to use the service only for lawful purposes and in accordance with these "
        "Terms."},
       {"3. User Accounts",
        "You are responsible for maintaining the confidentiality of your account and password."},
       {"4. Intellectual Property",
        "The service and its original content, features and functionality are and will remain "
        "the exclusive property of Kestrova LMS and are protected by trademark and other "
        "intellectual property laws."},
       {"5. Termination",
        "We may terminate or suspend your account immediately, without prior notice or "
        "liability, for any reason."},
       {"6. Changes to Terms",
        "We reserve the right to modify or replace these Terms at any time."}}};
  return document;
}

// Starts with the date line, then puts a blank line before each heading and a single line break
// after it: "Last updated: ...\n\n1. Introduction\nWelcome...". render uses the same separators,
// so a change here has to be made there too.
std::string LegalDocument::text() const {
  std::string out = updated;
  for (const auto& [line, paragraph] : sections) out += "\n\n" + line + "\n" + paragraph;
  return out;
}

// The document is not copied: it must not be null and has to outlive the screen, as render reads
// through the pointer.
LegalScreen::LegalScreen(AppContext app, const LegalDocument* document)
    : app_(app), document_(document) {}

// Only the document is exchanged; the app context from construction stays in use.
void LegalScreen::update(AppContext app, const LegalDocument* document) {
  (void)app;
  document_ = document;
}

Element LegalScreen::render() {
  // One block of pre-formatted lines; the section headings are only set in
  // bold, so the text reads (and copies) exactly as written.
  auto block = div().cls("legal-text").add(text(document_->updated));
  for (const auto& [line, paragraph] : document_->sections) {
    // The line breaks sit outside the strong element, so only the heading itself is bold.
    block.add(text("\n\n"), el("strong").text(line), text("\n" + paragraph));
  }
  return account::infoPage(
      app_, document_->title,
      el("article")
          .cls("info-card")
          .add(h2().cls("info-heading").text(document_->heading), std::move(block)));
}

}  // namespace kestrova
