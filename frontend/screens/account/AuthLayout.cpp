/*
 * Assembles the two-sided frame around a toast and a form card supplied by the caller.
 * authLayout() puts the brand panel beside a column holding the small brand block, the card, the
 * page links and the version. Both brand blocks are built every time, so choosing between them is
 * left to styling. Nothing is stored here, but the link handlers keep a reference to the router.
 */
#include "frontend/screens/account/AuthLayout.h"

#include <string>

#include "frontend/widgets/Icon.h"

namespace kestrova::account {
namespace {

constexpr const char* kTagline = "Ridiv\u2019s Digital Learning Revolution.";
constexpr const char* kVersion = "v6.5.1";

Element brandPoint(Icon which, const char* text) {
  return li().add(span().cls("icon-tile").add(icon(which, 18)), span().text(text));
}

// The logo's alt text is empty because the name follows as a heading, and a screen reader would
// otherwise announce it twice.
Element brandPanel() {
  return el("section")
      .cls("auth-brand")
      .add(img("/logo.png").cls("auth-brand-logo").attr("alt", ""),
           h1().cls("auth-brand-name").text("Kestrova"),
           p().cls("auth-brand-tagline").text(kTagline),
           ul().cls("auth-brand-points")
               .add(brandPoint(Icon::CirclePlay, "Video lessons from expert instructors"),
                    brandPoint(Icon::TrendingUp, "Track your progress chapter by chapter"),
                    brandPoint(Icon::Award, "Earn certificates as you complete courses")));
}

// One size serves both dimensions, so 64 gives "64px" by "64px" and the logo's box stays square.
Element miniBrand(int logoSize) {
  const auto px = std::to_string(logoSize) + "px";
  return div()
      .cls("auth-mini-brand")
      .add(img("/logo.png").attr("alt", "").style("width", px).style("height", px),
           div().cls("auth-mini-name").text("Kestrova"), p().text(kTagline));
}

// The handler holds the router by reference and the path as a bare pointer. The router must
// outlive the drawn link, and the path must be a literal or equally long-lived.
Element footerLink(Router& router, const char* text, const char* path) {
  return button().cls("link").text(text).onClick([&router, path] { router.navigate(path); });
}

}  // namespace

// The toast is placed beside the column, not in it, so it does not take part in the column's own
// layout.
Element authLayout(Router& router, int logoSize, Element toast, Element card) {
  return div().cls("auth").add(
      brandPanel(),
      div()
          .cls("auth-side")
          .add(std::move(toast),
               div()
                   .cls("auth-column")
                   .add(miniBrand(logoSize), std::move(card),
                        div()
                            .cls("auth-links")
                            .add(footerLink(router, "About Us", "/aboutus"), span().text("\u2022"),
                                 footerLink(router, "Terms of Service", "/termsofservice"),
                                 span().text("\u2022"),
                                 footerLink(router, "Privacy Policy", "/privacypolicy")),
                        div().cls("auth-version").text(kVersion))));
}

}  // namespace kestrova::account
