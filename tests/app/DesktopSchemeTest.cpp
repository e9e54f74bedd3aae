/*
 * Checks startsDark for each portal answer, with and without a stored choice.
 */
#include <gtest/gtest.h>

#include "frontend/app/DesktopScheme.h"

namespace kestrova {
namespace {

// A stored choice settles it, even light against a dark portal. Without one, Dark or Light from
// the portal outranks gtkDark, which decides for NoPreference and Absent alike.
TEST(DesktopScheme, TheStudentsChoiceWinsElseThePortalElseGtk) {
  using P = PortalScheme;
  struct Case {
    P portal;
    // Absent means no choice was made; false is a choice of light.
    std::optional<bool> stored;
    bool gtkDark;
    bool dark;
  } cases[] = {
      {P::Dark, std::nullopt, false, true},
      {P::Dark, false, false, false},
      {P::Dark, true, false, true},
      {P::Light, std::nullopt, true, false},
      {P::Light, true, false, true},
      {P::Light, false, true, false},
      {P::NoPreference, std::nullopt, true, true},
      {P::NoPreference, std::nullopt, false, false},
      {P::NoPreference, false, true, false},
      {P::NoPreference, true, false, true},
      {P::Absent, std::nullopt, true, true},
      {P::Absent, std::nullopt, false, false},
      {P::Absent, false, true, false},
      {P::Absent, true, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startsDark(c.stored, DesktopLook{c.portal, c.gtkDark}), c.dark)
        << "portal " << static_cast<int>(c.portal) << " stored "
        << (c.stored ? (*c.stored ? "dark" : "light") : "none") << " gtk " << c.gtkDark;
  }
}

}  // namespace
}  // namespace kestrova
